/*
 * Writes a layer list as XML property-list data, has Python's plistlib read it as an independent
 * judge, and reads it back into an equal value. The test starts python3 through a shell command,
 * so that program has to be installed. The failure cases expect an empty answer together with a
 * log line, so a caller has to check the result.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Support/TestEnvironment.h"
#include "VLWorkspace.h"

using vl::Value;

namespace {

TEST(VLWorkspacePropertyLists, XMLDataIsReadByPlistlibAndReadBack) {
  const Value layers = vl::array({vl::dict({{"name", "Layer 1"}, {"opacity", 0.5}, {"data", vl::Data{1, 2, 3}}}),
                                  vl::dict({{"visible", true}, {"count", 3}})});
  auto xml = VLWorkspace::XMLData(layers);
  ASSERT_TRUE(xml);
  EXPECT_EQ(std::string(xml->begin(), xml->begin() + 5), "<?xml");
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/layers.plist";
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(reinterpret_cast<const char*>(xml->data()), qint64(xml->size()));
  // Closing flushes Qt's write buffer; the Python process opens the file by its path and could
  // otherwise find it short.
  f.close();
  std::string out;
  ASSERT_EQ(vltest::runCommand("python3 -c \"import plistlib,sys; v=plistlib.load(open(sys.argv[1],'rb'),"
                               " fmt=plistlib.FMT_XML); print(repr(v))\" '" + path + "'", &out),
            0);
  // plistlib keeps the key order of the file, so this text also fixes that order: name, opacity,
  // data went in and data, name, opacity come out.
  EXPECT_EQ(out, "[{'data': b'\\x01\\x02\\x03', 'name': 'Layer 1', 'opacity': 0.5}, {'count': 3, 'visible': True}]\n");
  EXPECT_EQ(VLWorkspace::dictionaryFromXMLData(xml), layers);
  // Binary data reads too: the format is detected.
  EXPECT_EQ(VLWorkspace::dictionaryFromXMLData(vl::PropertyList::write(layers, vl::PropertyList::Format::Binary)), layers);
}

TEST(VLWorkspacePropertyLists, FailuresAreLoggedAndAnswerNothing) {
  {
    vl::LogCapture log;
    EXPECT_FALSE(VLWorkspace::XMLData(Value()));
    EXPECT_TRUE(log.contains("XMLData: no dictionary"));
  }
  {
    vl::LogCapture log;  // null has no property-list form
    EXPECT_FALSE(VLWorkspace::XMLData(vl::dict({{"n", Value()}})));
    EXPECT_TRUE(log.contains("XMLData: "));
  }
  {
    vl::LogCapture log;
    EXPECT_TRUE(VLWorkspace::dictionaryFromXMLData(std::nullopt).isNull());
    EXPECT_TRUE(log.contains("dictionaryFromXMLData: no data"));
  }
  {
    vl::LogCapture log;
    // The text stops after a key, with no value and no closing tags, so parsing has to fail.
    const std::string junk = "<plist><dict><key>a</key>";
    EXPECT_TRUE(VLWorkspace::dictionaryFromXMLData(vl::Data(junk.begin(), junk.end())).isNull());
    EXPECT_TRUE(log.contains("dictionaryFromXMLData: "));
  }
}

}  // namespace
