/*
 * Runs a block at once on the application's thread, or queues it there when the caller is on
 * another thread.
 */
#include "Platform/Foundation/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace vl {

void performOnMainThread(std::function<void()> block) {
  if (!block) return;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    block();
    return;
  }
  QMetaObject::invokeMethod(app, std::move(block), Qt::QueuedConnection);
}

}  // namespace vl
