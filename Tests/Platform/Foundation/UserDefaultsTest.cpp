/*
 * Drives a preferences store against plist files in a temporary folder, and the shared standard
 * instance against the sandboxed config folder. User values lie over registered defaults, and
 * removing one uncovers the default again. Changes reach the disk by an explicit synchronize, by a
 * deferred save in the event loop, at destruction or at process exit. Most checks of saving open a
 * second store on the same path, so that what they read comes from the file and not from memory.
 */
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <string>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Support/TestEnvironment.h"

using vl::UserDefaults;
using vl::Value;

namespace {

// A failed ASSERT returns from this helper only; the calling test carries on.
void writeFile(const std::string& path, const QByteArray& bytes) {
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Gives empty bytes when the file cannot be opened, so a missing file and an empty one look alike
// here.
QByteArray readFile(const std::string& path) {
  QFile f(QString::fromStdString(path));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class UserDefaultsTest : public ::testing::Test {
 protected:
  // The "prefs" folder is not created here, so a store that saves to this path has to make it
  // first.
  void SetUp() override {
    ASSERT_TRUE(tmp_.isValid());
    path_ = tmp_.filePath("prefs/com.test.plist").toStdString();
  }
  QTemporaryDir tmp_;
  std::string path_;
};

TEST_F(UserDefaultsTest, UserValuesOverRegisteredDefaultsAndTypedReads) {
  UserDefaults d(path_);
  d.registerDefaults({{"VLSnapLayers", true}, {"WZPasteboardResolution", 150}, {"VLBackground", "WhiteColor"}});
  EXPECT_TRUE(d.boolForKey("VLSnapLayers"));
  EXPECT_FALSE(d.hasUserValue("VLSnapLayers"));
  EXPECT_EQ(d.integerForKey("WZPasteboardResolution"), 150);
  EXPECT_TRUE(d.objectForKey("missing").isNull());
  EXPECT_FALSE(d.boolForKey("missing"));

  // A stored false must still hide the registered true, so presence is tested separately from the
  // value.
  d.setBool(false, "VLSnapLayers");
  EXPECT_TRUE(d.hasUserValue("VLSnapLayers"));
  EXPECT_FALSE(d.boolForKey("VLSnapLayers"));
  d.removeObjectForKey("VLSnapLayers");
  EXPECT_TRUE(d.boolForKey("VLSnapLayers"));
  d.setObjectForKey(Value(), "WZPasteboardResolution");  // null removes: the default shows again
  EXPECT_EQ(d.integerForKey("WZPasteboardResolution"), 150);

  // Conversions between kinds, as the typed getters of the preferences need them.
  d.setObjectForKey("42", "s");
  d.setFloat(0.85f, "f");
  d.setInteger(-7, "i");
  d.setObjectForKey(vl::Size{600, 400}, "VLRecentDocumentSize");
  EXPECT_EQ(d.integerForKey("s"), 42);
  // The expected value is the float widened to double, which is not the same number as the double
  // literal 0.85.
  EXPECT_EQ(d.doubleForKey("f"), static_cast<double>(0.85f));
  EXPECT_EQ(d.floatForKey("f"), 0.85f);
  EXPECT_EQ(d.stringForKey("i"), "-7");
  EXPECT_EQ(d.stringForKey("VLRecentDocumentSize"), "{600, 400}");
  // A string is not turned into an array or data; these getters answer with an empty result.
  EXPECT_TRUE(d.arrayForKey("s").empty());
  EXPECT_TRUE(d.dataForKey("s").empty());

  vl::LogCapture log;
  // One null inside the array makes the whole value unacceptable: nothing is stored and one line
  // is logged.
  d.setObjectForKey(vl::array({1, Value()}), "bad");
  EXPECT_FALSE(d.hasUserValue("bad"));
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(UserDefaultsTest, SynchronizeWritesAnXmlPlistThatPythonReads) {
  {
    UserDefaults d(path_);
    d.setObjectForKey(vl::array({vl::dict({{"size", "{200, 100}"}, {"unit", "pixels"}})}), "VLRecentDocumentSizes");
    d.setObjectForKey(vl::Data{1, 2, 3}, "VLBackgroundColor");
    d.setDouble(0.5, "real");
    d.setBool(true, "VLStartupTemplateGallery");
    ASSERT_TRUE(d.synchronize());
  }
  std::string out;
  // The script sits inside double quotes on the shell command line, so its Python strings use
  // single quotes. Printing sorted(d) also shows that no extra keys were written.
  std::string script =
      "import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
      "print(d['VLRecentDocumentSizes'][0]['unit'], list(d['VLBackgroundColor']), d['real'], "
      "d['VLStartupTemplateGallery'], sorted(d))";
  ASSERT_EQ(vltest::runCommand("python3 -c \"" + script + "\" '" + path_ + "'", &out), 0) << out;
  EXPECT_EQ(out,
            "pixels [1, 2, 3] 0.5 True ['VLBackgroundColor', 'VLRecentDocumentSizes', 'VLStartupTemplateGallery', "
            "'real']\n");
  EXPECT_TRUE(readFile(path_).startsWith("<?xml"));

  // And a file written by Python reads back.
  ASSERT_EQ(vltest::runCommand("python3 -c \"import plistlib,sys; plistlib.dump({'k': 'v', 'n': 3}, "
                               "open(sys.argv[1],'wb'))\" '" + path_ + "'"),
            0);
  // Python replaced the whole file, so a new store sees only "k" and "n", and the earlier "real"
  // is gone.
  UserDefaults again(path_);
  EXPECT_EQ(again.stringForKey("k"), "v");
  EXPECT_EQ(again.integerForKey("n"), 3);
  EXPECT_FALSE(again.hasUserValue("real"));
}

TEST_F(UserDefaultsTest, ChangesPersistWithoutAnExplicitSynchronize) {
  ASSERT_NE(QCoreApplication::instance(), nullptr);
  {
    UserDefaults d(path_);
    d.setInteger(5, "deferred");
    // Setting a value does not touch the disk at once; the save waits for the event loop.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path_)));
    QCoreApplication::processEvents();  // the deferred save runs
    EXPECT_TRUE(QFile::exists(QString::fromStdString(path_)));
    // No event pass follows this change before the scope ends, so only the destructor can write
    // it.
    d.setInteger(6, "atDestruction");
  }
  UserDefaults back(path_);
  EXPECT_EQ(back.integerForKey("deferred"), 5);
  EXPECT_EQ(back.integerForKey("atDestruction"), 6);
}

TEST_F(UserDefaultsTest, CorruptFileIsKeptAsideNotOverwritten) {
  // writeFile does not create folders, and no store has saved here yet.
  QDir().mkpath(QFileInfo(QString::fromStdString(path_)).absolutePath());
  // Two kinds of bad content: this one is XML cut off before its closing tags, the next is
  // well-formed but has an array at its root where a dictionary is needed.
  const QByteArray garbage("<?xml version=\"1.0\"?><plist><dict><key>a</key>");
  const QByteArray arrayRoot =
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>";
  writeFile(path_, garbage);
  vl::LogCapture log;
  {
    UserDefaults d(path_);
    EXPECT_TRUE(d.dictionaryRepresentation().empty());
    d.setBool(true, "fresh");
    ASSERT_TRUE(d.synchronize());
  }
  EXPECT_TRUE(log.contains(".corrupt"));
  // Read after a successful save to the original path, so the bad bytes must have been moved or
  // copied away before that write.
  EXPECT_EQ(readFile(path_ + ".corrupt"), garbage);
  // A second bad file does not replace the first one kept aside.
  writeFile(path_, arrayRoot);
  UserDefaults d2(path_);
  EXPECT_FALSE(d2.hasUserValue("fresh"));
  EXPECT_EQ(readFile(path_ + ".corrupt"), garbage);
  EXPECT_EQ(readFile(path_ + ".corrupt.2"), arrayRoot);
}

TEST_F(UserDefaultsTest, ChangeNotificationOnlyForRealChanges) {
  UserDefaults d(path_);
  int posts = 0;
  // Observes only posts whose sender is d. The three posts are the first set, the change of kind
  // and the first removal; repeating the set or the removal posts nothing.
  auto obs = vl::NotificationCenter::defaultCenter().addObserver(
      "NSUserDefaultsDidChangeNotification", &d, [&](const vl::Notification&) { ++posts; });
  d.setBool(true, "a");
  d.setBool(true, "a");
  d.setInteger(1, "a");  // same number, other kind: a change
  d.removeObjectForKey("a");
  d.removeObjectForKey("a");
  EXPECT_EQ(posts, 3);
}

TEST_F(UserDefaultsTest, SynchronizeFailureIsReportedAndKeepsChanges) {
  // The folder cannot be made because a file is in its place.
  writeFile(tmp_.filePath("blocker").toStdString(), "x");
  UserDefaults d(tmp_.filePath("blocker/prefs.plist").toStdString());
  d.setBool(true, "k");
  vl::LogCapture log;
  EXPECT_FALSE(d.synchronize());
  EXPECT_FALSE(log.lines().empty());
  // The failed save leaves the value readable in memory.
  EXPECT_TRUE(d.boolForKey("k"));
  EXPECT_FALSE(d.synchronize());  // still pending, still failing
}

TEST(StandardUserDefaultsTest, LivesInTheConfigFolderAndRereadsAfterReset) {
  const std::string expected =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() +
      "/vellora3/com.quenmark.vellora3.plist";
  EXPECT_EQ(UserDefaults::standardFilePath(), expected);
  // rfind with position 0 can match only at the start, so a result of 0 means that the path begins
  // with the sandbox root.
  EXPECT_EQ(expected.rfind(vltest::sandboxRoot(), 0), 0u) << "tests must not touch the real config";
  UserDefaults::standardUserDefaults().setObjectForKey("remembered", "VLTestKey");
  // No synchronize comes first, so the reset itself has to save the value for the next instance to
  // read it.
  UserDefaults::resetStandardUserDefaults();
  EXPECT_TRUE(QFile::exists(QString::fromStdString(expected)));
  EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("VLTestKey"), "remembered");
}

TEST(StandardUserDefaultsTest, PendingChangeIsWrittenAtProcessExit) {
  // EXPECT_EXIT runs its statement in a child process whose memory is lost to this one, so the
  // file is the only way the value can come back. std::exit runs static destructors and exit
  // handlers, which gives the pending save its chance.
  const std::string path = UserDefaults::standardFilePath();
  // The child sets a value and exits normally, without synchronizing.
  EXPECT_EXIT(
      {
        UserDefaults::standardUserDefaults().setInteger(9, "VLExitKey");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // A separate store on the same path reads the file afresh; the parent's shared instance may have
  // loaded it before the child wrote.
  UserDefaults back(path);
  EXPECT_EQ(back.integerForKey("VLExitKey"), 9);
}
