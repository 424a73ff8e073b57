#pragma once

// The settings screen's profile: the picture with upload and removal, and the
// name, e-mail and phone, shown or edited. Loop thread only.

#include <memory>
#include <optional>
#include <string>

#include "ui/screens/routed_screen.h"

namespace kovra::ui::screens::settings {

class ProfileSection {
 public:
  explicit ProfileSection(RoutedScreenContext& context);
  ~ProfileSection();
  ProfileSection(const ProfileSection&) = delete;
  ProfileSection& operator=(const ProfileSection&) = delete;

  // The header action ("Edit"), while not editing.
  std::optional<Node> renderAction() const;
  Node render() const;
  bool handleEvent(const UiEvent& event);

  // A picture the trainer chose, checked and uploaded (tests hand one in
  // where the file chooser cannot run).
  async::Task<void> uploadPicture(std::string bytes);

 private:
  void changed() { context_.common.invalidate(); }
  void startEditing();
  async::Task<void> choosePicture();
  async::Task<void> removePicture();
  async::Task<void> save();
  Node renderPicture() const;
  Node renderDetails() const;
  Node renderForm() const;

  RoutedScreenContext& context_;
  bool editing_ = false;
  bool saving_ = false;
  std::string fullName_;
  std::string email_;
  std::string phone_;
  std::optional<std::string> message_;
  bool pictureBusy_ = false;
  std::optional<std::string> pictureError_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kovra::ui::screens::settings
