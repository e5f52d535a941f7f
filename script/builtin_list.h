// The built-in function table, one line per entry in table order:
//
//   BUILTIN(id, "NAME", minimum operands, maximum operands, Operation)
//
// Everything else about the table is made from this list: the table itself (builtins_table.cpp),
// its length (kBuiltinCount) and both kinds of handler of each entry. Operation names the record
// in builtin_operations.h that says what the built-in does; entries that name the same record
// ("%" and "MOD", "SET" and "=", "DECLARE" and "BLOCK") behave alike.
//
// The order matters: a name lookup returns the first match and an id lookup the first entry with
// that id, so "%" comes before "MOD" and "DECLARE" before "BLOCK". A maximum of kNoOperandLimit
// stands for no practical limit.
//
// There is no include guard: the file is included once for each thing made from it, with BUILTIN
// defined to make that thing.

BUILTIN(1, "DECLARE", 0, kNoOperandLimit, Sequence)
BUILTIN(37, "BLOCK", 0, kNoOperandLimit, Sequence)
BUILTIN(2, "+", 2, kNoOperandLimit, Add)
BUILTIN(3, "-", 2, 2, Subtract)
BUILTIN(4, "*", 2, kNoOperandLimit, Multiply)
BUILTIN(5, "/", 2, 2, Divide)
BUILTIN(29, "%", 2, 2, Remainder)
BUILTIN(6, "&&", 2, kNoOperandLimit, And)
BUILTIN(7, "||", 2, kNoOperandLimit, Or)
BUILTIN(8, "!", 1, 1, Not)
BUILTIN(9, "==", 2, 2, Equal)
BUILTIN(10, "!=", 2, 2, NotEqual)
BUILTIN(11, "<", 2, 2, Less)
BUILTIN(12, "<=", 2, 2, LessEqual)
BUILTIN(13, ">", 2, 2, Greater)
BUILTIN(14, ">=", 2, 2, GreaterEqual)
BUILTIN(15, "SIN", 1, 1, Sine)
BUILTIN(16, "COS", 1, 1, Cosine)
BUILTIN(17, "TAN", 1, 1, Tangent)
BUILTIN(18, "ECHO", 1, 1, Echo)
BUILTIN(19, "IF", 2, 3, If)
BUILTIN(20, "RND", 0, 2, Random)
BUILTIN(32, "WRAP", 1, 3, Wrap)
BUILTIN(21, "ABS", 1, 1, Absolute)
BUILTIN(22, "TRUNC", 1, 1, Floor)
BUILTIN(23, "SQRT", 1, 1, SquareRoot)
BUILTIN(24, "ATAN", 1, 1, ArcTangent)
BUILTIN(25, "SIGN", 1, 1, Sign)
BUILTIN(26, "LOG", 1, 1, Logarithm)
BUILTIN(27, "EXP", 1, 1, Exponential)
BUILTIN(28, "POW", 2, 2, Power)
BUILTIN(29, "MOD", 2, 2, Remainder)
BUILTIN(30, "CLAMP", 1, 3, Clamp)
BUILTIN(31, "POS", 1, 1, Positive)
BUILTIN(33, "SET", 2, 2, Set)
BUILTIN(34, "=", 2, 2, Set)
BUILTIN(50, "+=", 2, 2, AddTo)
BUILTIN(51, "-=", 2, 2, SubtractFrom)
BUILTIN(52, "/=", 2, 2, DivideBy)
BUILTIN(53, "*=", 2, 2, MultiplyBy)
BUILTIN(54, "%=", 2, 2, RemainderInto)
BUILTIN(35, "LOOP", 4, 4, Loop)
BUILTIN(36, "WHILE", 2, 2, While)
BUILTIN(38, "POLAR", 4, 4, Polar)
BUILTIN(39, "CART", 4, 4, Cartesian)
BUILTIN(40, "LSPECT", 1, 1, LeftSpectrum)
BUILTIN(41, "RSPECT", 1, 1, RightSpectrum)
BUILTIN(42, "LWAVE", 1, 1, LeftWave)
BUILTIN(43, "RWAVE", 1, 1, RightWave)
BUILTIN(44, "&", 2, kNoOperandLimit, BitAnd)
BUILTIN(45, "|", 2, kNoOperandLimit, BitOr)
BUILTIN(46, "<<", 2, 2, ShiftLeft)
BUILTIN(47, ">>", 2, 2, ShiftRight)
BUILTIN(48, "NEG", 1, 1, Negate)
BUILTIN(49, "CASE", 1, kNoOperandLimit, Case)
BUILTIN(55, "3DSETUP", 3, 3, Setup3D)
BUILTIN(56, "3DROTATE", 6, 6, Rotate3D)
