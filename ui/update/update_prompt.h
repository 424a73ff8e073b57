#pragma once

// The update dialog of the signed-in frame. Mounting it runs one check; an
// update found opens it. The trainer installs (download, verification and
// installation, then a restart) or puts it off for the life of this frame.
// While downloading or installing it cannot be closed. Loop thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "i18n/translator.h"
#include "ui/components/modal.h"
#include "ui/update/download_progress.h"
#include "ui/update/update_source.h"
#include "ui/view/node.h"
#include "ui/view/ui_event.h"

namespace kovra::ui::update {

enum class UpdatePhase { Idle, Available, Downloading, Installing, Error };

class UpdatePrompt {
 public:
  UpdatePrompt(UpdateSource& source, const i18n::Translator& texts,
               std::function<void()> invalidate);
  ~UpdatePrompt();
  UpdatePrompt(const UpdatePrompt&) = delete;
  UpdatePrompt& operator=(const UpdatePrompt&) = delete;

  // Runs the one check of this mount.
  void mount();

  UpdatePhase phase() const { return phase_; }
  bool isOpen() const { return modal_.isOpen(); }
  const DownloadProgress& progress() const { return progress_; }

  // The dialog while open, else nothing.
  std::optional<Node> render() const;
  // Returns whether the event was the dialog's.
  bool handleEvent(const UiEvent& event);

 private:
  async::Task<void> check(std::shared_ptr<bool> alive);
  async::Task<void> install(std::shared_ptr<bool> alive);
  void startInstall();
  void onDownloadEvent(const DownloadEvent& event);
  bool busy() const {
    return phase_ == UpdatePhase::Downloading || phase_ == UpdatePhase::Installing;
  }
  Node renderBody() const;

  UpdateSource& source_;
  const i18n::Translator& texts_;
  std::function<void()> invalidate_;
  components::Modal modal_{"update-prompt"};
  UpdatePhase phase_ = UpdatePhase::Idle;
  std::optional<UpdateHandle> handle_;
  DownloadProgress progress_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kovra::ui::update
