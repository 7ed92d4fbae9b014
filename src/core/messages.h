// The one way game code tells the player something went wrong: a message dialog that the
// shell installs at start-up. Until one is installed (and in tools) messages only reach the
// log; tests install a recorder.
#pragma once
#include <string>

#include "platform/engine/log.h"

namespace zv {

class MessageDialog {
  public:
    virtual ~MessageDialog() = default;
    virtual void ShowMessage(const std::string& text) = 0;
};

namespace detail {
inline MessageDialog*& CurrentMessageDialog() {
    static MessageDialog* dialog = nullptr;
    return dialog;
}
}  // namespace detail

// The dialog in use, or null. The caller keeps ownership; set null before it goes away.
inline MessageDialog* GetMessageDialog() {
    return detail::CurrentMessageDialog();
}
inline void SetMessageDialog(MessageDialog* dialog) {
    detail::CurrentMessageDialog() = dialog;
}

// Logs the message and shows it when a dialog is installed.
inline void ShowMessage(const std::string& text) {
    log::Info("message: " + text);
    if (MessageDialog* d = GetMessageDialog())
        d->ShowMessage(text);
}

}  // namespace zv
