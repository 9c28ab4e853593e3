// Message boxes as Qt windows: both forms of ui::MessageRequest as a modal
// QMessageBox owned by the page on screen. The task dialog form shows its
// main instruction as the box's text and its content as the informative
// text, with the task dialog's buttons (Cancel, Retry and Close for the
// abort-retry-ignore group).
#pragma once

#include <QMessageBox>
#include <QWidget>

#include <functional>
#include <string>

#include "ui/message_host.h"

namespace kestrawl::ui::qt {

class QtMessageHost : public RequestMessageHost {
 public:
  // `owner` gives the window that owns the box (null: none).
  explicit QtMessageHost(std::function<QWidget*()> owner) : owner_(std::move(owner)) {}

  int Show(const MessageRequest& request) override;

 private:
  std::function<QWidget*()> owner_;
};

// The Qt buttons a request shows.
QMessageBox::StandardButtons BoxButtons(const MessageRequest& request);
// The code the clicked button gives (0 for none of the box's buttons).
int BoxAnswer(const MessageRequest& request, QMessageBox::StandardButton clicked);

}  // namespace kestrawl::ui::qt
