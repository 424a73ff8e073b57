/*
 * Turns a caught exception into a ThrownValue and reads such a value in two ways: as the text
 * people may see and as a full line for the log. The first drops whatever is not an error or a
 * text, the second keeps it.
 */
#include "backend/errors/thrown_value.h"

#include "i18n/message.h"

namespace kovra::backend {
namespace {

// Joins several lambdas into one callable for std::visit; a variant alternative that no lambda
// accepts then fails to compile.
template <typename... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

// An absent field adds nothing, while a present but empty one still shows, as in hint="".
void appendField(std::string& line, const char* label, const std::optional<std::string>& value) {
  if (value)
    line += std::string(" ") + label + "=\"" + *value + "\"";
}

}  // namespace

ThrownValue thrownValueOf(const std::exception_ptr& failure) {
  // Rethrowing a null exception_ptr is undefined, so it is answered first.
  if (!failure)
    return std::monostate{};
  // BackendError derives from std::exception and must be caught first, or its code, hint and
  // status would be lost.
  try {
    std::rethrow_exception(failure);
  } catch (const BackendError& e) {
    return e.error();
  } catch (const std::exception& e) {
    return ErrorObject{.name = "Error", .message = e.what()};
  } catch (...) {
    return std::monostate{};
  }
}

std::string messageOf(const ThrownValue& failure) {
  if (const auto* error = std::get_if<ErrorObject>(&failure)) {
    return error->isError ? error->message.value_or("") : "";
  }
  if (const auto* text = std::get_if<std::string>(&failure))
    return *text;
  return "";
}

std::string describe(const ThrownValue& failure) {
  return std::visit(Overloaded{
                        [](std::monostate) -> std::string { return "(no error value)"; },
                        [](const std::string& text) { return text; },
                        [](double number) { return i18n::formatNumber(number); },
                        [](const ErrorObject& error) {
                          // An unnamed error with message "boom" and status 500 reads: Error:
                          // message="boom" status=500.
                          std::string line = error.isError
                                                 ? (error.name.empty() ? "Error" : error.name)
                                                 : std::string("object");
                          line += ":";
                          appendField(line, "message", error.message);
                          appendField(line, "code", error.code);
                          appendField(line, "details", error.details);
                          appendField(line, "hint", error.hint);
                          if (error.status)
                            line += " status=" + std::to_string(*error.status);
                          return line;
                        },
                    },
                    failure);
}

}  // namespace kovra::backend
