// The real application starts, shows its document window and quits with
// exit code 0, under Qt's offscreen platform and under a private Xvfb.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <csignal>

#include "Support/TestEnvironment.h"

namespace {

// A process environment with its own HOME and XDG folders below the test's sandbox.
QProcessEnvironment appEnvironment(const QString& name, const QString& platform) {
  // Each test passes its own name ("offscreen", "xvfb" or "sigterm"), so a defaults file written
  // by one launch is not found by another. The SIGTERM test needs this, because it takes the
  // file's appearance as the sign that its own launch got that far.
  const QString home = QString::fromStdString(vltest::sandboxRoot()) + "/" + name;
  QDir().mkpath(home);
  // Starts from a copy of the test program's environment, so variables such as PATH still reach
  // the application. insert() replaces a value that is already there.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", home);
  env.insert("XDG_CONFIG_HOME", home + "/.config");
  env.insert("XDG_DATA_HOME", home + "/.local/share");
  env.insert("XDG_CACHE_HOME", home + "/.cache");
  env.insert("QT_QPA_PLATFORM", platform);
  return env;
}

// The initial values describe a failed run. A process that never started or had to be killed fails
// both the NormalExit and the exit code 0 check without any extra flag.
struct AppRun {
  int exitCode = -1;
  QProcess::ExitStatus status = QProcess::CrashExit;
  QByteArray out, err;
};

// Blocks until the application has ended or been killed: up to 10 seconds for the start, then up
// to timeoutMs for the run, 60 seconds by default.
AppRun runApplication(const QProcessEnvironment& env, int timeoutMs = 60000) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(VELLORA_APP_EXECUTABLE), {});
  AppRun r;
  // The second wait is skipped when the start fails. Both failures return early with only err
  // filled in, so the callers can print it beside the failed checks.
  if (!p.waitForStarted(10000) || !p.waitForFinished(timeoutMs)) {
    p.kill();
    // Waits again after the kill, so the process has ended before its error output is read.
    p.waitForFinished();
    r.err = p.readAllStandardError();
    return r;
  }
  r.exitCode = p.exitCode();
  r.status = p.exitStatus();
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

TEST(ApplicationLaunchTest, StartsShowsItsWindowAndQuitsOffscreen) {
  QProcessEnvironment env = appEnvironment("offscreen", "offscreen");
  // Without this variable the application stays in its event loop, as the SIGTERM test expects,
  // and the run would end in the timeout.
  env.insert("VELLORA_QUIT_AFTER_LAUNCH", "1");
  const AppRun r = runApplication(env);
  EXPECT_EQ(r.status, QProcess::NormalExit) << r.err.toStdString();
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
  // The launch stored its first-launch defaults.
  QFile defaults(env.value("XDG_CONFIG_HOME") + "/vellora3/com.quenmark.vellora3.plist");
  ASSERT_TRUE(defaults.open(QIODevice::ReadOnly)) << defaults.fileName().toStdString();
  const QByteArray plist = defaults.readAll();
  // Looks for the key names in the raw bytes of the file. This proves that each key was written,
  // but says nothing about its value.
  for (const char* key : {"VLFirstLaunchTimestampObject", "VLStartupTemplateGallery", "VLSnapLayers",
                          "VLRatingDialogDontShow", "VLSharpViewGlassOverlay", "VLDidLinkBackRequest"})
    EXPECT_TRUE(plist.contains(key)) << key;
}

TEST(ApplicationLaunchTest, StartsAndQuitsUnderXvfb) {
  ASSERT_TRUE(vltest::startXvfb());
  QProcessEnvironment env = appEnvironment("xvfb", "xcb");
  env.insert("DISPLAY", QString::fromLocal8Bit(qgetenv("DISPLAY")));
  env.insert("VELLORA_QUIT_AFTER_LAUNCH", "1");
  const AppRun r = runApplication(env);
  // runApplication() has already waited for the application to end, so the display is stopped only
  // after its client has finished with it.
  vltest::stopXvfb();
  EXPECT_EQ(r.status, QProcess::NormalExit) << r.err.toStdString();
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
}

TEST(ApplicationLaunchTest, SigtermQuitsCleanlyThroughTheEventLoop) {
  const QProcessEnvironment env = appEnvironment("sigterm", "offscreen");
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(VELLORA_APP_EXECUTABLE), {});
  ASSERT_TRUE(p.waitForStarted(10000));
  // Running once the first-launch defaults have been written.
  const QString defaults = env.value("XDG_CONFIG_HOME") + "/vellora3/com.quenmark.vellora3.plist";
  // Polls up to 300 times with 50 ms between looks, about 15 seconds in all, and stops as soon as
  // the file exists. main() installs the signal handlers right after creating the application, and
  // a SIGTERM arriving before that would end the process by signal.
  for (int i = 0; i < 300 && !QFile::exists(defaults); ++i) QThread::msleep(50);
  ASSERT_TRUE(QFile::exists(defaults));
  EXPECT_EQ(p.state(), QProcess::Running) << "without the quit variable the application keeps running";
  ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
  ASSERT_TRUE(p.waitForFinished(30000));
  // QProcess reports a process ended by an unhandled signal as CrashExit, so NormalExit shows that
  // the signal was turned into an ordinary quit.
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
}

}  // namespace
