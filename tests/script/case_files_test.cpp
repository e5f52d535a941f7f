// Runs the case files under cases/: each line holds one expression, optionally followed by a
// comment with what it must give:
//   (wrap 7 0 5)        // expect: 2
//   (sin 1)             // expect: 0.841471 within 1e-6
//   (rnd 5 2)           // expect: in [2, 5)
//   (/ 1 0)             // expect: 0 error: Divide by Zero (/)
// Every line of a file is one block of one script, evaluated in file order, so variables and
// arrays carry from line to line. A line without "expect:" is evaluated for its effects; any
// runtime error a line raises must be listed with "error:" (several in order, each prefixed).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "script/evaluator.h"
#include "tests/script/script_test_support.h"

namespace {

const std::string kCaseDirectory = std::string(RAVLO_SOURCE_DIR) + "/tests/script/cases";

struct Expectation {
  enum class Form { None, Exact, Within, Range } form = Form::None;
  double value = 0;
  double tolerance = 0;
  double lo = 0;
  double hi = 0;
  bool hiIncluded = false;
  std::vector<std::string> errors;
};

struct CaseLine {
  int number;
  std::string code;
  std::string comment;
  Expectation expect;
};

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Numbers as the tests write them, with a few named constants.
double ParseValue(const std::string& word) {
  const double pi = 3.14159265358979323846;
  if (word == "pi") return pi;
  if (word == "-pi") return -pi;
  if (word == "pi/2") return pi / 2;
  if (word == "-pi/2") return -pi / 2;
  return std::strtod(word.c_str(), nullptr);
}

Expectation ParseExpectation(const std::string& comment) {
  Expectation expect;
  std::string rest = comment;
  for (size_t at; (at = rest.rfind("error:")) != std::string::npos;) {
    expect.errors.insert(expect.errors.begin(), Trim(rest.substr(at + 6)));
    rest = rest.substr(0, at);
  }
  const size_t at = rest.find("expect:");
  if (at == std::string::npos) return expect;
  std::istringstream words(rest.substr(at + 7));
  std::string first;
  words >> first;
  if (first == "in") {
    std::string range;
    std::getline(words, range);
    range = Trim(range);
    expect.form = Expectation::Form::Range;
    expect.hiIncluded = range.back() == ']';
    const size_t comma = range.find(',');
    expect.lo = ParseValue(Trim(range.substr(1, comma - 1)));
    expect.hi = ParseValue(Trim(range.substr(comma + 1, range.size() - comma - 2)));
    return expect;
  }
  expect.form = Expectation::Form::Exact;
  expect.value = ParseValue(first);
  std::string within;
  if (words >> within && within == "within") {
    expect.form = Expectation::Form::Within;
    std::string tolerance;
    words >> tolerance;
    expect.tolerance = ParseValue(tolerance);
  }
  return expect;
}

std::vector<CaseLine> ReadCaseFile(const std::string& path) {
  std::vector<CaseLine> lines;
  std::ifstream in(path);
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    const size_t comment = text.find("//");
    CaseLine line{number, Trim(text.substr(0, comment)), "", {}};
    if (comment != std::string::npos) line.comment = text.substr(comment + 2);
    if (line.code.empty()) continue;
    line.expect = ParseExpectation(line.comment);
    lines.push_back(line);
  }
  return lines;
}

// One block per case line, on the same line number as in the case file.
std::string BuildSource(const std::vector<CaseLine>& lines) {
  std::string source;
  int at = 1;
  for (const CaseLine& line : lines) {
    for (; at < line.number; ++at) source += "\n";
    source += "(declare line" + std::to_string(line.number) + " " + line.code + ")";
  }
  return source + "\n";
}

bool Matches(const Expectation& expect, double value) {
  switch (expect.form) {
    case Expectation::Form::None:
      return true;
    case Expectation::Form::Exact:
      return std::isnan(expect.value) ? std::isnan(value) : value == expect.value;
    case Expectation::Form::Within:
      return std::fabs(value - expect.value) <= expect.tolerance;
    case Expectation::Form::Range:
      return value >= expect.lo && (expect.hiIncluded ? value <= expect.hi : value < expect.hi);
  }
  return false;
}

std::vector<std::string> CaseFiles() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kCaseDirectory)) {
    if (entry.path().extension() == ".rem") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class CaseFile : public testing::TestWithParam<std::string> {};

TEST_P(CaseFile, EveryLineGivesItsExpectedValueAndErrors) {
  const std::string path = kCaseDirectory + "/" + GetParam() + ".rem";
  const std::vector<CaseLine> lines = ReadCaseFile(path);
  ASSERT_FALSE(lines.empty()) << path;
  TempFolder directory;
  const std::string compiled = directory.Write("case.rem", BuildSource(lines));
  ScriptErrorLog log;
  Script* script = CompileScript(compiled.c_str());
  ASSERT_NE(script, nullptr) << path << ":" << (log.errors.empty() ? 0 : log.errors[0].line) << ": "
                             << (log.errors.empty() ? "" : log.errors[0].message);
  script->name = "case";
  for (size_t i = 0; i < lines.size(); ++i) {
    const CaseLine& line = lines[i];
    log.errors.clear();
    const double value = EvaluateCall(script, script->blockCalls[i]);
    EXPECT_TRUE(Matches(line.expect, value))
        << path << ":" << line.number << ": " << line.code << " gave " << std::setprecision(17)
        << value << ", expected" << line.comment;
    EXPECT_EQ(log.RuntimeReasons(), line.expect.errors)
        << path << ":" << line.number << ": " << line.code;
  }
  FreeScript(script);
}

std::string CaseName(const testing::TestParamInfo<std::string>& param) { return param.param; }

INSTANTIATE_TEST_SUITE_P(Rembic, CaseFile, testing::ValuesIn(CaseFiles()), CaseName);

}  // namespace
