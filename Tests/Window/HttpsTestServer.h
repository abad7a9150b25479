/*
 * Runs a Python HTTPS server as a child process and tells tests its address and which requests it
 * received. Starting it makes a key and certificate in a temporary folder, registers the
 * certificate with Qt's default SSL configuration, launches the script and reads the port from its
 * output. Requests come back through a log file whose path is passed to the script. The suite
 * class shares one server among its tests and empties that log before each of them.
 */
#pragma once
// A local HTTPS server for the network tests (Tests/Support/https_test_server.py)
// with a self-signed certificate for 127.0.0.1 that this process trusts.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "Support/TestEnvironment.h"

namespace vltest {

class HttpsTestServer {
 public:
  // Starts the server; false (with the reason) when it cannot.
  bool start(std::string* reason) {
    const std::string d = dir_.path().toStdString();
    // The address is also given as a subject alternative name, because clients that verify an IP
    // address look for it there and not just in the common name.
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
                             " -addext subjectAltName=IP:127.0.0.1 -keyout '" + d + "/key.pem' -out '" + d +
                             "/cert.pem' 2>/dev/null";
    if (runCommand(make) != 0) return fail(reason, "openssl could not make the test certificate");
    // The default configuration is a copy, so it has to be set again after the change. It applies
    // to connections made from then on, for the rest of the process.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(QString::fromStdString(d + "/cert.pem"));
    QSslConfiguration::setDefaultConfiguration(configuration);
    requestLog_ = d + "/requests.log";
    server_.start(QStringLiteral("python3"),
                  {QStringLiteral(VELLORA_TESTS_DIR "/Support/https_test_server.py"),
                   QString::fromStdString(d + "/cert.pem"), QString::fromStdString(d + "/key.pem"),
                   QString::fromStdString(requestLog_)});
    if (!server_.waitForStarted(10000)) return fail(reason, "python3 did not start");
    // The first output carries the port. If the script exits or stays silent for ten seconds, its
    // error output becomes the reason.
    if (!server_.waitForReadyRead(10000)) return fail(reason, server_.readAllStandardError().toStdString());
    // Text that is no number converts to 0, which the next line turns into a failure.
    port_ = QString::fromUtf8(server_.readLine()).trimmed().toInt();
    return port_ > 0 || fail(reason, "no port");
  }
  ~HttpsTestServer() {
    if (server_.state() != QProcess::NotRunning) {
      server_.kill();
      server_.waitForFinished(5000);
    }
  }
  int port() const { return port_; }
  std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
  // The request lines received so far ("path referer=...").
  std::string requests() const {
    // When the log cannot be opened the result is an empty string.
    std::ifstream in(requestLog_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void clearRequests() const { std::ofstream(requestLog_, std::ios::trunc); }

 private:
  // Returns false in every case, so callers can set the reason and leave in one statement.
  static bool fail(std::string* reason, const std::string& text) {
    if (reason) *reason = text;
    return false;
  }
  // Declared before the process and therefore destroyed after it: the folder with the key and log
  // outlasts the server.
  QTemporaryDir dir_;
  QProcess server_;
  int port_ = 0;
  std::string requestLog_;
};

// A test suite sharing one server, started before its first test.
class HttpsServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new HttpsTestServer();
    std::string reason;
    if (!server_->start(&reason)) {
      // Cleared before FAIL, which returns from the function; the null pointer then makes SetUp
      // fail instead of using a server that did not start.
      delete server_;
      server_ = nullptr;
      FAIL() << reason;
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(server_, nullptr);
    server_->clearRequests();
  }
  static inline HttpsTestServer* server_ = nullptr;
};

// Runs the event loop until the condition holds or the wait cap passes.
inline bool waitFor(const std::function<bool()>& condition, int capMs = 15000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    // Checked after the condition, so a condition that already holds succeeds whatever the cap is.
    if (timer.elapsed() > capMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace vltest
