// The XML report.
#include "cli/tolvek/include/xmlreport.h"

#include <fstream>
#include <iostream>

void writeXmlFile(const std::string& fileName) {
  if (fileName == "-") {
    writeXmlReport(std::cout);
    return;
  }
  std::ofstream out(fileName.c_str(), std::ios::out | std::ios::trunc);
  if (!out) {
    std::cerr << "Failed to create or write to file: " << fileName
              << "\nPlease ensure the user has permission to create or write to the file." << std::endl;
    return;
  }
  writeXmlReport(out);
}

void writeXmlReport(std::ostream& out) { writeXmlDocument(out, gCheckOptions, gResults); }

void writeXmlDocument(std::ostream& out, const CheckOptions& o, const std::list<Test>& results) {
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" << std::endl;
  out << "<tolvek>" << std::endl;
  out << "<host name=\"" << xmlEscape(o.hostName) << "\" os=\"" << xmlEscape(o.osName) << "\" version=\""
      << xmlEscape(o.osVersion) << "\">" << std::endl;
  // The addresses are dotted text the program made itself.
  for (const std::string& a : o.hostAddresses) out << "<address ip=\"" << a << "\" />" << std::endl;
  for (const std::string& h : o.hostNames) out << "<hostname host=\"" << xmlEscape(h) << "\" />" << std::endl;
  out << "</host>" << std::endl;
  out << "<results>" << std::endl;
  for (const Test& t : results) {
    out << "<result test=\"" << xmlEscape(t.code) << "\" desc=\"" << xmlEscape(t.description) << "\" result=\""
        << t.level << "\">" << std::endl;
    for (const std::string& c : t.comments) out << "<comment>" << cdataSection(c) << "</comment>" << std::endl;
    out << "</result>" << std::endl;
  }
  out << "</results>" << std::endl;
  out << "</tolvek>" << std::endl;
}

std::string xmlEscape(const std::string& text) {
  if (text.find_first_of("\"&'<>") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    switch (c) {
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string cdataSection(const std::string& text) {
  std::string out = "<![CDATA[";
  size_t start = 0;
  for (size_t pos; (pos = text.find("]]>", start)) != std::string::npos; start = pos + 3)
    out += text.substr(start, pos - start) + "]]]]><![CDATA[>";
  out += text.substr(start);
  out += "]]>";
  return out;
}
