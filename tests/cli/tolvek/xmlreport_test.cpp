// The XML report: exact document lines, escaping, CDATA splitting, and the
// report validated against its DTD by xmllint.
#include "cli/tolvek/include/xmlreport.h"

#include <sstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/testenv.h"
#include "support/tolvek_testing.h"

namespace {

bool validates(const std::string& document, std::string* report) {
  return tolvek_testing::reportValidates(document, report);
}

::Test recorded(const std::string& code, const std::string& desc, int level, std::list<std::string> comments) {
  gCheckOptions.deferResults = true;
  ::Test live(code, desc);
  live.level = level;
  live.comments = comments;
  ::Test copy(live);
  live.recordedCopy = true;  // keep it out of gResults
  return copy;
}

TEST(XmlReportTest, WritesTheDocumentLineByLine) {
  CheckOptions o;
  o.hostName = "client1";
  o.osName = "Debian";
  o.osVersion = "12 \"bookworm\"";
  o.hostAddresses = {"10.0.0.2", "10.0.0.1"};
  o.hostNames = {"client1.example.test", "a&b"};
  std::list<::Test> results;
  results.push_back(recorded("DNSCHECK", "Analyze <DNS> & more", 2, {"a < b & c", "x ]]> y"}));
  results.push_back(recorded("WHATSSH", "ssh", 0, {}));
  std::ostringstream out;
  writeXmlDocument(out, o, results);
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<tolvek>\n"
      "<host name=\"client1\" os=\"Debian\" version=\"12 &quot;bookworm&quot;\">\n"
      "<address ip=\"10.0.0.1\" />\n"
      "<address ip=\"10.0.0.2\" />\n"
      "<hostname host=\"a&amp;b\" />\n"
      "<hostname host=\"client1.example.test\" />\n"
      "</host>\n"
      "<results>\n"
      "<result test=\"DNSCHECK\" desc=\"Analyze &lt;DNS&gt; &amp; more\" result=\"2\">\n"
      "<comment><![CDATA[a < b & c]]></comment>\n"
      "<comment><![CDATA[x ]]]]><![CDATA[> y]]></comment>\n"
      "</result>\n"
      "<result test=\"WHATSSH\" desc=\"ssh\" result=\"0\">\n"
      "</result>\n"
      "</results>\n"
      "</tolvek>\n";
  EXPECT_EQ(expected, out.str());
  std::string report;
  EXPECT_TRUE(validates(out.str(), &report)) << report;
}

TEST(XmlReportTest, EmptyRunHasEmptyResults) {
  CheckOptions o;
  std::ostringstream out;
  writeXmlDocument(out, o, std::list<::Test>());
  EXPECT_NE(std::string::npos, out.str().find("<host name=\"\" os=\"\" version=\"\">\n</host>\n<results>\n</results>\n"));
  std::string report;
  EXPECT_TRUE(validates(out.str(), &report)) << report;
}

TEST(XmlEscapeTest, ReplacesTheFiveSpecials) {
  EXPECT_EQ("plain text", xmlEscape("plain text"));
  EXPECT_EQ("&quot;&amp;&apos;&lt;&gt;", xmlEscape("\"&'<>"));
  EXPECT_EQ("<![CDATA[]]]]><![CDATA[>]]]]><![CDATA[>]]>", cdataSection("]]>]]>"));
  EXPECT_EQ("<![CDATA[]]>", cdataSection(""));
}

TEST(XmlFileTest, UnopenableFileCostsOnlyTheReport) {
  testing::internal::CaptureStderr();
  writeXmlFile("/nonexistent-dir/r.xml");
  EXPECT_EQ("Failed to create or write to file: /nonexistent-dir/r.xml\n"
            "Please ensure the user has permission to create or write to the file.\n",
            testing::internal::GetCapturedStderr());
}

}  // namespace
