// The small expression language of picture recipes: `{...}` in a recipe's css
// (and its element and source) is replaced by the value of the expression in
// it. Numbers, + - * / % (floored, so it stays positive for a positive
// divisor), parentheses, unary minus, sin cos (radians), pi, min max abs
// floor, and variables given by name.
#pragma once

#include <map>
#include <string>

namespace tlart {

/// A variable's value: a number, or a text that is pasted as it stands when
/// an expression is that variable alone.
struct Value {
  bool isNumber = true;
  double number = 0;
  std::string text;
};

using Vars = std::map<std::string, Value>;

/// Evaluates `expr` to a number; false and a one-line reason on a syntax
/// error, an unknown name, a text variable used in arithmetic or a division
/// by zero.
bool evaluate(const std::string& expr, const Vars& vars, double& out, std::string& error);

/// Formats a number as CSS takes it: no exponent, at most four decimals,
/// no trailing zeros ("12.5", "-3", "0.0417").
std::string formatNumber(double v);

/// Replaces each `{expr}` in `text` by its value. A brace is an expression
/// when the next brace after it closes it and what lies between is not blank
/// and holds no ':' or ';' (so CSS blocks such as `.a { fill: {c}; }` stay
/// CSS). False and a one-line reason naming the expression on an error.
bool substitute(const std::string& text, const Vars& vars, std::string& out, std::string& error);

}  // namespace tlart
