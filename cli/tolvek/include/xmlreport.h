// The XML report of a run: the host record and every finished check with
// its comments, written once at the end of the run to a file or to
// standard output.
#ifndef CLI_TOLVEK_INCLUDE_XMLREPORT_H_
#define CLI_TOLVEK_INCLUDE_XMLREPORT_H_

#include <list>
#include <ostream>
#include <string>

#include "cli/tolvek/include/checkoptions.h"
#include "cli/tolvek/include/checktest.h"

// The report to standard output for "-", else to the file (truncated).
// A file that cannot be opened costs only the report: a two-line message
// on standard error.
void writeXmlFile(const std::string& fileName);

// The report of gCheckOptions and gResults to out, flushed after each line.
void writeXmlReport(std::ostream& out);

// The report of the given host record and results.
void writeXmlDocument(std::ostream& out, const CheckOptions& options, const std::list<Test>& results);

// text with the five XML specials replaced by their entities.
std::string xmlEscape(const std::string& text);

// text inside one or more CDATA sections: every "]]>" is split as
// "]]]]><![CDATA[>", so that no section ends early.
std::string cdataSection(const std::string& text);

#endif  // CLI_TOLVEK_INCLUDE_XMLREPORT_H_
