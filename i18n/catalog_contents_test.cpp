// What the built-in catalogs must hold: the same keys in every language, exactly the keys the
// screens are written against, and translations that keep their placeholders.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/catalogs.h"
#include "i18n/language.h"

namespace kovra::i18n {
namespace {

// One group of expected keys. Both views point at string literals, which live as long as the
// program, so the table can be constexpr.
struct Namespace {
  std::string_view name;
  std::string_view keys;  // relative to the namespace, separated by blanks
};

// The keys screens may rely on, per namespace.
constexpr Namespace kKeyList[] = {
    {"count", "clients_one clients_other routines_one routines_other sets_one sets_other"},
    {"auth",
     "login register email password fullName forgotPassword dontHaveAccount "
     "alreadyHaveAccount logout welcome loginSubtitle registerSubtitle "
     "emailPlaceholder passwordPlaceholder fullNamePlaceholder continueWithApple "
     "continueWithGoogle orContinueWithEmail oauthWaiting oauthTimedOut "
     "oauthCodeRejected oauthExchangeTimedOut signUpCta logInCta "
     "resetPasswordEmailSent resetPasswordMissingEmail showPassword hidePassword"},
    {"trainer",
     "myClients addClient createRoutine clients noClients inviteClient clientEmail "
     "sendInvite routines clientAlreadyAdded enterClientEmail clientMustRegister "
     "activeRoutines newRoutine assignRoutine noRoutines createFirstRoutine "
     "routineCreated routineUpdated routineDeleted clientInvited pendingInvitations "
     "invitationCancelled cancelInvitationTitle cancelInvitationConfirm viewAll "
     "exerciseLogs noLogs exportCSV inviteNoLongerPending"},
    {"client", "difficulty.label difficulty.easy difficulty.medium difficulty.hard"},
    {"routine",
     "name addDay dayName dayNamePlaceholder weekday noWeekday addDayTitle "
     "editDayTitle editDay dayStepHint dayNumber days exerciseN addExercise "
     "removeExercise saveRoutine deleteRoutine activateRoutine deactivateRoutine "
     "namePlaceholder exercisePlaceholder assignTo selectClient routineName "
     "editRoutine deleteConfirm deleteDayConfirm deleteExerciseConfirm unsavedChanges "
     "deleteDay unknownClient leaveConfirm leaveConfirmTitle leaveConfirmAction "
     "actions.assign actions.duplicate actions.delete actions.noClients "
     "actions.duplicated actions.copyToClient"},
    {"exercise",
     "name reps weight rest notes programmed actual youtubeUrl addNote rpe addSet "
     "duplicate setType rpeLabels.5 rpeLabels.6 rpeLabels.7 rpeLabels.8 rpeLabels.9 "
     "rpeLabels.10 setTypes.warmup setTypes.working setTypes.dropset setTypes.backoff "
     "progression progressionTypes.hypertrophy progressionTypes.strength "
     "progressionTypes.endurance progressionTypes.power progressionTypes.custom setN"},
    {"days", "monday tuesday wednesday thursday friday saturday sunday"},
    {"status", "label active pending inactive"},
    {"settings",
     "title profile language about version noName lastSync sync syncNow appTagline "
     "darkMode keyboardShortcuts shortcutNewRoutine shortcutSearch shortcutSave "
     "appearance theme.title theme.description theme.light theme.dark theme.system "
     "editProfile saveProfile cancelEdit profileUpdated emailConfirmation phone "
     "phonePlaceholder avatar uploadAvatar removeAvatar avatarHint avatarTooLarge "
     "avatarBadFormat security changePassword currentPassword newPassword "
     "confirmPassword passwordMismatch passwordTooShort passwordChanged passwordCheckFailed "
     "notifications "
     "emailNotifications notification_email_marketing "
     "notification_email_workout_reminders notification_email_weekly_summary "
     "notificationsSaved notificationsUnavailable legal privacyPolicy termsOfService "
     "dangerZone deleteAccountWarning deleteAccountConfirm deleteAccountConfirmAction "
     "deleteAccountIrreversible deleteAccountOwnsGym schemaDrift syncFailures_one "
     "syncFailures_other syncDeadLettered_one syncDeadLettered_other "
     "syncRetryDeadLettered deleteAccountNeedsConnection"},
    {"languages", "en es it"},
    {"navigation", "dashboard"},
    {"common",
     "clearField save cancel delete confirm loading close back search all active "
     "inactive assign print exportCsv openInNewWindow tryAgain date"},
    {"kovraDesktop",
     "wrongRoleTitle wrongRoleBody signOut.unsyncedTitle signOut.unsynced_one "
     "signOut.unsynced_other signOut.unsyncedUnknown signOut.staySignedIn "
     "signOut.signOutAnyway signOut.sessionLeft notifications.sectionTitle "
     "notifications.client_accepted_invite.title "
     "notifications.client_accepted_invite.body "
     "notifications.client_accepted_invite.label "
     "notifications.client_accepted_invite.description "
     "notifications.client_completed_workout.title "
     "notifications.client_completed_workout.body "
     "notifications.client_completed_workout.label "
     "notifications.client_completed_workout.description "
     "notifications.client_hard_rating.title notifications.client_hard_rating.body "
     "notifications.client_hard_rating.label "
     "notifications.client_hard_rating.description notifications.client_inactive.title "
     "notifications.client_inactive.body notifications.client_inactive.label "
     "notifications.client_inactive.description "
     "notifications.weekly_training_report.title "
     "notifications.weekly_training_report.body "
     "notifications.weekly_training_report.label "
     "notifications.weekly_training_report.description "
     "notifications.fallback.clientName notifications.fallback.routineName "
     "notifications.fallback.dayName notifications.fallback.exerciseName "
     "notifications.inbox.empty dashboard.needsAttention dashboard.allGood "
     "dashboard.createRoutine dashboard.openClient dashboard.reason.noRoutine "
     "dashboard.reason.neverLogged dashboard.reason.quiet dashboard.reason.hard_one "
     "dashboard.reason.hard_other dashboard.loadFailed adherence.title "
     "adherence.thisWeek adherence.thisWeekNoPlan adherence.lastWorkoutToday "
     "adherence.lastWorkoutAgo adherence.noWorkouts adherence.hardLifts_one "
     "adherence.hardLifts_other adherence.state.trained adherence.state.hard "
     "adherence.state.rest sync.never sync.title sync.lastSync sync.justNow "
     "sync.minutesAgo sync.hoursAgo sync.daysAgo sync.waiting sync.allSaved "
     "sync.offlineNote sync.failed sync.syncNow sync.table.profiles "
     "sync.table.professional_clients sync.table.routines sync.table.routine_days "
     "sync.table.exercises sync.table.exercise_sets sync.unknown sync.unknownNote "
     "sync.failures.title "
     "sync.failures.hint sync.failures.reason.profiles "
     "sync.failures.reason.professional_clients sync.failures.reason.routines "
     "sync.failures.reason.routine_days sync.failures.reason.exercises "
     "sync.failures.reason.exercise_sets "
     "sync.failures.gaveUp sync.failures.retry sync.failures.retryRow "
     "sync.failures.discard sync.failures.discardConfirm "
     "sync.failures.discardConfirmAction sync.failures.keep filters.clear "
     "routines.noMatch routines.noMatchHint clients.searchPlaceholder clients.showMore "
     "templates.tab "
     "templates.badge nutrition.openInNimbel nutrition.consentHint nutrition.getNimbel "
     "clientStatus.header clientStatus.noLogs clientStatus.today clientStatus.recent "
     "clientStatus.quiet clientDetail.fromDate clientDetail.toDate"},
    {"search", "placeholder noResults clients routines actions"},
    {"errors",
     "generic loadClientsFailed loadRoutinesFailed notFound invalidEmail "
     "passwordTooShort nameRequired routineNameRequired allDaysNeedName "
     "somethingWentWrong offlineSave saveFailedRetry repsInvalid"},
    {"crossVisibility",
     "nutritionTitle readOnly noNutritionist noNutritionistDesc sharingDisabled "
     "sharingDisabledDesc nutritionist noMealPlans offlineError"},
    {"export",
     "exportXlsx headers.day headers.exercise headers.reps headers.weight headers.rest "
     "headers.restSeconds headers.notes headers.date headers.setsProgrammed "
     "headers.repsProgrammed headers.weightProgrammed headers.setsCompleted "
     "headers.repsCompleted headers.weightUsed headers.difficulty headers.set "
     "headers.setType headers.rpe headers.setsDetail routine exerciseLogs saved progress "
     "workbookFiles csvFiles"},
    {"bulkAssign",
     "selectedCount_one selectedCount_other selectAll clearSelection everyoneGetsCopy "
     "assignTo_one assignTo_other allAssigned_one allAssigned_other partial "
     "noneAssigned activateFailed"},
    {"invites",
     "pendingByLinkTitle pendingByLinkHint offline loadFailed copyLink linkCopied "
     "copyFailed sendEmail resendEmail resend newLink availableIn emailedCount_one "
     "emailedCount_other notEmailed expiresOn limitReached expiredHint offlineHint "
     "sent sentGeneric sentDryRun resent noAccountTitle noAccountBody createInvite "
     "createdTitle createdBody done errors.accountExists errors.invalidEmail "
     "errors.resendTooSoon errors.resendTooSoonIn errors.invitationNotFound "
     "errors.inviteNotFound errors.expired errors.alreadyUsed errors.sessionExpired "
     "errors.sendCooldown errors.sendCooldownIn errors.sendLimit errors.network "
     "errors.generic errors.inviteAlreadyExists editEmail editEmailTitle editEmailHint "
     "emailLabel saveEmail emailUpdated deleteInvite deleteInviteTitle "
     "deleteInviteBody inviteDeleted keep"},
    {"updater",
     "title available currentVersion whatsNew installAndRestart later retry "
     "downloading downloadingPercent installing installFailed"},
    {"sync",
     "pill.synced pill.syncing pill.pending pill.offline pill.attention pill.joined "
     "pill.notSent_one pill.notSent_other pill.waiting_one pill.waiting_other "
     "pill.open"},
    {"inbox",
     "title open openUnread_one openUnread_other markAllRead empty allCaughtUp tabAll "
     "tabUnread unread unreadCount_one unreadCount_other today earlier filter"},
    {"offline", "needsConnection"},
};

// Expands the table into full dotted keys: the entry "days" with "monday tuesday" gives
// "days.monday" and "days.tuesday". A key listed twice collapses into one set element, so a repeat
// in the table goes unnoticed.
std::set<std::string> listedKeys() {
  std::set<std::string> keys;
  for (const Namespace& ns : kKeyList) {
    // The stream splits the list at blanks. Adjacent literals in the table are joined without a
    // separator, so each fragment but the last of an entry must end with a blank; otherwise the
    // last word of one and the first word of the next would fuse into a single key.
    std::istringstream words{std::string(ns.keys)};
    // Extraction fails at the end of the list, which ends the loop; runs of several blanks count
    // as one separator.
    for (std::string key; words >> key;)
      keys.insert(std::string(ns.name) + "." + key);
  }
  return keys;
}

// Loads the built-in catalogs on the first call and keeps them in a static, so the returned
// reference, and the text views taken from it, stay valid for the rest of the test run. Later
// calls reuse the same instance.
const Catalog& catalogOf(std::string_view language) {
  static const auto catalogs = loadEmbeddedCatalogs();
  // Null means that no built-in file was found for the language. A file that was found but could
  // not be parsed gives an empty catalog instead, which passes here and shows up in the tests as
  // missing keys.
  const Catalog* catalog = catalogs->find(language);
  if (!catalog)
    throw std::runtime_error("no catalog for " + std::string(language));
  // Dereferencing is fine once the null case has thrown; GoogleTest reports that exception as a
  // failure of the running test.
  return *catalog;
}

// Gives a language's keys as a set, the same type as listedKeys(), so that the two compare
// directly.
std::set<std::string> keysOf(std::string_view language) {
  // The vector needs a name because both iterators below must come from the same one; two separate
  // calls to keys() would return two unrelated vectors.
  auto keys = catalogOf(language).keys();
  return {keys.begin(), keys.end()};
}

// Collects the distinct placeholder names of a text, without braces or surrounding blanks: "{{
// count }} of {{count}}" gives just "count". Order and repetition are lost on purpose of the set,
// so a translation may move a placeholder or use it twice.
std::set<std::string> placeholdersIn(std::string_view text) {
  // Compiled once, since this runs twice for each key in each language. Names are limited to
  // letters, digits and underscores, which is narrower than fillPlaceholders(): that function
  // would also fill "{{client-name}}", but this pattern does not see it, so such a name would go
  // unchecked.
  static const std::regex kPlaceholder(R"(\{\{\s*([A-Za-z0-9_]+)\s*\}\})");
  std::set<std::string> names;
  // std::sregex_iterator walks std::string iterators, and its matches refer back into the searched
  // string, so the copy has to stay alive and unchanged during the loop.
  std::string copy(text);
  // A default-constructed iterator marks the end of the matches.
  for (auto it = std::sregex_iterator(copy.begin(), copy.end(), kPlaceholder);
       it != std::sregex_iterator(); ++it) {
    // Group 1 is the bare name; group 0 would be the whole match with its braces.
    names.insert((*it)[1].str());
  }
  return names;
}

// Equality works in both directions: a listed key missing from the English catalog fails, and so
// does a catalog key missing from the list. Adding, renaming or removing a key therefore means
// changing the table and the catalog together.
TEST(BuiltInCatalogs, EnglishHoldsExactlyTheListedKeys) {
  EXPECT_EQ(keysOf("en"), listedKeys());
}

// Together with the English test this ties each supported language to the table. Plural keys are
// included, so a language has to provide the same "_one" and "_other" forms as English.
TEST(BuiltInCatalogs, EveryLanguageHoldsTheSameKeys) {
  for (std::string_view language : kSupportedLanguages) {
    // English is also compared with itself, which is harmless. EXPECT lets the loop go on, so one
    // run reports each language that differs.
    EXPECT_EQ(keysOf(language), keysOf("en")) << language;
  }
}

// Goes through the English keys once per language. English takes its own turn too, and that is
// what catches an empty English text.
TEST(BuiltInCatalogs, TranslationsAreNotEmptyAndKeepTheEnglishPlaceholders) {
  for (std::string_view language : kSupportedLanguages) {
    // The loop keeps the returned vector alive until it ends, so the key reference stays valid
    // throughout the body.
    for (const std::string& key : catalogOf("en").keys()) {
      // This lookup cannot come back empty, because the key was just read from the same catalog;
      // that is why it is dereferenced below without a check.
      auto english = catalogOf("en").find(key);
      auto translated = catalogOf(language).find(key);
      // ASSERT rather than EXPECT, because the lines below dereference the optional. The first
      // missing key ends the whole test, so later keys and languages are not checked in that run.
      ASSERT_TRUE(translated.has_value()) << language << " " << key;
      EXPECT_FALSE(translated->empty()) << language << " " << key;
      // A singular form may spell the number out ("Emailed once").
      std::set<std::string> expected = placeholdersIn(*english);
      // Both sides are compared as sets of names, so only the presence of each placeholder
      // matters, not its position.
      std::set<std::string> used = placeholdersIn(*translated);
      // The count is dropped from both sides, since either text may leave it out: "{{count}}
      // client" against "Un cliente" compares two empty sets and passes. Other placeholders in a
      // singular text must still match, and "_other" texts must agree on the count as well.
      if (key.ends_with("_one")) {
        // Erasing a name that is not in the set does nothing, so no check is needed first.
        expected.erase("count");
        used.erase("count");
      }
      // Fails for a lost placeholder as well as for an added or misspelled one. With "{{name}}" in
      // English and "{{nombre}}" in the translation, the sets {nombre} and {name} differ.
      EXPECT_EQ(used, expected) << language << " " << key;
    }
  }
}

// The language names are the exception to translation: each catalog holds the same three
// spellings, so a reader can recognise their own language whichever one the interface is showing.
TEST(BuiltInCatalogs, NameEachLanguageInItself) {
  for (std::string_view language : kSupportedLanguages) {
    // The optional is compared directly with the text. An empty optional is unequal to any text,
    // so a missing key fails here without being dereferenced.
    EXPECT_EQ(catalogOf(language).find("languages.en"), "English");
    // The comparison is byte by byte, so the accented letter must have the same encoding in this
    // source file as in the catalogs.
    EXPECT_EQ(catalogOf(language).find("languages.es"), "Español");
    EXPECT_EQ(catalogOf(language).find("languages.it"), "Italiano");
  }
}

}  // namespace
}  // namespace kovra::i18n
