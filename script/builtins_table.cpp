// The built-in function table. Its order matters: a name lookup returns the first match and an
// id lookup the first entry with that id ("%" before "MOD", "DECLARE" before "BLOCK").
#include "script/builtins.h"
#include "script/operand_handlers.h"

const Builtin builtinTable[kBuiltinCount + 1] = {
    {1, "DECLARE", 0, kNoOperandLimit, BuiltinSequence},
    {37, "BLOCK", 0, kNoOperandLimit, BuiltinSequence},
    {2, "+", 2, kNoOperandLimit, BuiltinAdd},
    {3, "-", 2, 2, BuiltinSubtract},
    {4, "*", 2, kNoOperandLimit, BuiltinMultiply},
    {5, "/", 2, 2, BuiltinDivide},
    {29, "%", 2, 2, BuiltinRemainder},
    {6, "&&", 2, kNoOperandLimit, BuiltinAnd},
    {7, "||", 2, kNoOperandLimit, BuiltinOr},
    {8, "!", 1, 1, BuiltinNot},
    {9, "==", 2, 2, BuiltinEqual},
    {10, "!=", 2, 2, BuiltinNotEqual},
    {11, "<", 2, 2, BuiltinLess},
    {12, "<=", 2, 2, BuiltinLessEqual},
    {13, ">", 2, 2, BuiltinGreater},
    {14, ">=", 2, 2, BuiltinGreaterEqual},
    {15, "SIN", 1, 1, BuiltinSine},
    {16, "COS", 1, 1, BuiltinCosine},
    {17, "TAN", 1, 1, BuiltinTangent},
    {18, "ECHO", 1, 1, BuiltinEcho},
    {19, "IF", 2, 3, BuiltinIf},
    {20, "RND", 0, 2, BuiltinRandom},
    {32, "WRAP", 1, 3, BuiltinWrap},
    {21, "ABS", 1, 1, BuiltinAbsolute},
    {22, "TRUNC", 1, 1, BuiltinFloor},
    {23, "SQRT", 1, 1, BuiltinSquareRoot},
    {24, "ATAN", 1, 1, BuiltinArcTangent},
    {25, "SIGN", 1, 1, BuiltinSign},
    {26, "LOG", 1, 1, BuiltinLogarithm},
    {27, "EXP", 1, 1, BuiltinExponential},
    {28, "POW", 2, 2, BuiltinPower},
    {29, "MOD", 2, 2, BuiltinRemainder},
    {30, "CLAMP", 1, 3, BuiltinClamp},
    {31, "POS", 1, 1, BuiltinPositive},
    {33, "SET", 2, 2, BuiltinSet},
    {34, "=", 2, 2, BuiltinSet},
    {50, "+=", 2, 2, BuiltinAddTo},
    {51, "-=", 2, 2, BuiltinSubtractFrom},
    {52, "/=", 2, 2, BuiltinDivideBy},
    {53, "*=", 2, 2, BuiltinMultiplyBy},
    {54, "%=", 2, 2, BuiltinRemainderInto},
    {35, "LOOP", 4, 4, BuiltinLoop},
    {36, "WHILE", 2, 2, BuiltinWhile},
    {38, "POLAR", 4, 4, BuiltinPolar},
    {39, "CART", 4, 4, BuiltinCartesian},
    {40, "LSPECT", 1, 1, BuiltinLeftSpectrum},
    {41, "RSPECT", 1, 1, BuiltinRightSpectrum},
    {42, "LWAVE", 1, 1, BuiltinLeftWave},
    {43, "RWAVE", 1, 1, BuiltinRightWave},
    {44, "&", 2, kNoOperandLimit, BuiltinBitAnd},
    {45, "|", 2, kNoOperandLimit, BuiltinBitOr},
    {46, "<<", 2, 2, BuiltinShiftLeft},
    {47, ">>", 2, 2, BuiltinShiftRight},
    {48, "NEG", 1, 1, BuiltinNegate},
    {49, "CASE", 1, kNoOperandLimit, BuiltinCase},
    {55, "3DSETUP", 3, 3, BuiltinSetup3D},
    {56, "3DROTATE", 6, 6, BuiltinRotate3D},
    {0, nullptr, 0, 0, nullptr},
};

namespace {

int UpperAscii(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

bool SameNameIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (UpperAscii(static_cast<unsigned char>(*a)) != UpperAscii(static_cast<unsigned char>(*b))) {
      return false;
    }
  }
  return *a == *b;
}

double YieldZero(Script*, CallNode*) { return 0; }

}  // namespace

// The first characters are compared before the whole names, so most entries cost one test.
int32_t FindBuiltinByName(const char* word) {
  const int first = UpperAscii(static_cast<unsigned char>(word[0]));
  for (const Builtin* entry = builtinTable; entry->id != 0; ++entry) {
    if (entry->name[0] != first) continue;
    if (SameNameIgnoringCase(word, entry->name)) return entry->id;
  }
  return -1;
}

const Builtin* FindBuiltinById(int32_t id) {
  for (const Builtin* entry = builtinTable; entry->id != 0; ++entry) {
    if (entry->id == id) return entry;
  }
  return nullptr;
}

Handler ChooseHandler(const CallNode* node) {
  const Builtin* entry = node->builtin;
  if (entry == nullptr || entry->handler == nullptr) return YieldZero;
  if (Handler byKind = OperandKindHandler(node)) return byKind;
  if (entry->handler == BuiltinAdd && node->operandCount == 2) return BuiltinAddTwo;
  if (entry->handler == BuiltinMultiply && node->operandCount == 2) return BuiltinMultiplyTwo;
  return entry->handler;
}
