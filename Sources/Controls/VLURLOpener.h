#pragma once
// VLURLOpener: opens an address with the desktop's handler, or with the
// handler put in its place (tests).
#include <QUrl>
#include <functional>

namespace VLURLOpener {

using Handler = std::function<void(const QUrl&)>;
void open(const QUrl& url);
// An empty handler restores the desktop's.
void setHandler(Handler handler);

}  // namespace VLURLOpener
