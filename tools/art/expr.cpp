/*
 * Computes arithmetic written inside text and puts the results in its place. substitute walks the
 * text, cuts out what stands between braces and hands it to evaluate, which runs a new Parser over
 * it; formatNumber then writes the number. The parser computes while it reads, one function per
 * precedence level, without building a tree. Its functions share a read position and an error
 * text: once the error is set the loops stop, and the numbers still returned on the way up mean
 * nothing.
 */
#include "expr.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

namespace tlart {
namespace {

// Recursive descent over: sum := product (('+'|'-') product)*;
// product := unary (('*'|'/'|'%') unary)*; unary := '-' unary | primary;
// primary := number | name | name '(' args ')' | '(' sum ')'.
class Parser {
 public:
  // Keeps references to both arguments, so they must outlive the parser.
  Parser(const std::string& s, const Vars& vars) : s_(s), vars_(vars) {}

  // Sets out even on failure, so read it only after true. Text left after a complete sum is an
  // error: "2 3" reads 2, then fails on the '3'.
  bool run(double& out, std::string& error) {
    out = sum();
    skip();
    if (error_.empty() && pos_ < s_.size()) fail("unexpected '" + std::string(1, s_[pos_]) + "'");
    error = error_;
    return error_.empty();
  }

 private:
  void skip() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  bool eat(char c) {
    skip();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Keeps the first reason, because later ones may only follow from it. In "2/(" the missing
  // operand returns 0, and the "division by zero" that this causes does not replace "the
  // expression ends too early".
  double fail(const std::string& why) {
    if (error_.empty()) error_ = why;
    return 0;
  }

  double sum() {
    double v = product();
    while (error_.empty()) {
      if (eat('+')) v += product();
      else if (eat('-')) v -= product();
      else break;
    }
    return v;
  }
  double product() {
    double v = unary();
    while (error_.empty()) {
      if (eat('*')) {
        v *= unary();
      } else if (eat('/')) {
        double d = unary();
        if (d == 0) return fail("division by zero");
        v /= d;
      } else if (eat('%')) {
        double d = unary();
        if (d == 0) return fail("division by zero");
        // Floored, so the result takes the divisor's sign: for -7 % 3 the floor of -7/3 is -3, and
        // -7 + 9 gives 2.
        v -= std::floor(v / d) * d;
      } else {
        break;
      }
    }
    return v;
  }
  double unary() {
    if (eat('-')) return -unary();
    if (eat('+')) return unary();
    return primary();
  }
  double primary() {
    skip();
    if (pos_ >= s_.size()) return fail("the expression ends too early");
    const char c = s_[pos_];
    if (c == '(') {
      ++pos_;
      double v = sum();
      if (!eat(')')) return fail("a ')' is missing");
      return v;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
      size_t used = 0;
      double v = 0;
      // stod takes the longest number it finds, exponent included, and throws on a lone '.' or a
      // value out of range. Of "2em" it takes the 2 and leaves the 'e' to be refused later.
      try {
        v = std::stod(s_.substr(pos_), &used);
      } catch (...) {
        return fail("bad number");
      }
      pos_ += used;
      return v;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t start = pos_;
      while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) ++pos_;
      const std::string name = s_.substr(start, pos_ - start);
      skip();
      if (pos_ < s_.size() && s_[pos_] == '(') {
        ++pos_;
        std::vector<double> args;
        if (!eat(')')) {
          do args.push_back(sum());
          while (error_.empty() && eat(','));
          if (!eat(')')) return fail("a ')' is missing after the arguments of " + name);
        }
        return call(name, args);
      }
      // Tested before the variables, so a variable named pi has no effect in arithmetic.
      if (name == "pi") return M_PI;
      auto it = vars_.find(name);
      if (it == vars_.end()) return fail("unknown name '" + name + "'");
      if (!it->second.isNumber) return fail("'" + name + "' is a text (\"" + it->second.text + "\"), not a number");
      return it->second.number;
    }
    return fail("unexpected '" + std::string(1, c) + "'");
  }
  double call(const std::string& f, const std::vector<double>& a) {
    if (!error_.empty()) return 0;
    auto want = [&](size_t n) {
      if (a.size() == n) return true;
      fail(f + " takes " + std::to_string(n) + " argument" + (n == 1 ? "" : "s"));
      return false;
    };
    if (f == "sin") return want(1) ? std::sin(a[0]) : 0;
    if (f == "cos") return want(1) ? std::cos(a[0]) : 0;
    if (f == "abs") return want(1) ? std::fabs(a[0]) : 0;
    if (f == "floor") return want(1) ? std::floor(a[0]) : 0;
    if (f == "min" || f == "max") {
      if (a.empty()) return fail(f + " takes at least one argument");
      double v = a[0];
      for (double x : a) v = f == "min" ? std::min(v, x) : std::max(v, x);
      return v;
    }
    return fail("unknown function '" + f + "'");
  }

  const std::string& s_;
  const Vars& vars_;
  size_t pos_ = 0;
  std::string error_;
};

}  // namespace

bool evaluate(const std::string& expr, const Vars& vars, double& out, std::string& error) {
  Parser p(expr, vars);
  if (!p.run(out, error)) return false;
  // Finite operands can still overflow: 1e308 * 10 parses well but is infinite.
  if (!std::isfinite(out)) {
    error = "the value is not a finite number";
    return false;
  }
  return true;
}

std::string formatNumber(double v) {
  // Without this -0.00001 would print as "-0.0000". The four fixed decimals ensure a point, so
  // stripping zeros makes "100.0000" into "100" and no shorter.
  if (std::fabs(v) < 0.00005) v = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// Clears out first, so it must not be the same string as text. After a failure it holds the part
// done so far.
bool substitute(const std::string& text, const Vars& vars, std::string& out, std::string& error) {
  out.clear();
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != '{') {
      out += c;
      ++i;
      continue;
    }
    // Looks for either brace: in ".a { fill: {c}; }" the first '{' meets another '{' and is
    // copied, then {c} is evaluated on its own.
    const size_t next = text.find_first_of("{}", i + 1);
    const std::string inner = next == std::string::npos ? "" : text.substr(i + 1, next - i - 1);
    const bool blank = inner.find_first_not_of(" \t\r\n") == std::string::npos;
    if (next == std::string::npos || text[next] != '}' || blank || inner.find_first_of(":;") != std::string::npos) {
      out += c;
      ++i;
      continue;
    }
    // A variable alone that holds a text is pasted as it stands.
    std::string trimmed = inner.substr(inner.find_first_not_of(" \t\r\n"));
    trimmed = trimmed.substr(0, trimmed.find_last_not_of(" \t\r\n") + 1);
    auto it = vars.find(trimmed);
    if (it != vars.end() && !it->second.isNumber) {
      out += it->second.text;
    } else {
      double v = 0;
      std::string why;
      if (!evaluate(inner, vars, v, why)) {
        error = "bad expression {" + inner + "}: " + why;
        return false;
      }
      out += formatNumber(v);
    }
    // Goes on behind the closing brace, so braces in a pasted text are not expanded again.
    i = next + 1;
  }
  return true;
}

}  // namespace tlart
