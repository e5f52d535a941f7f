// The x86-64 encoder of native blocks against the system assembler: one sequence of every
// instruction form, with registers on both sides of 8 and displacements that need four bytes, whose
// bytes were taken from GNU as for the same instructions (shown beside each one). A wrong prefix,
// ModRM or SIB byte, or a displacement counted from the wrong place, shows as a difference.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "script/x86_code.h"

namespace {

#if defined(__x86_64__)
void EmitSequence(CodeBuffer& code) {
  EmitScalarMemory(code, kMoveScalar, 9, kRbx, 0x1000);   // movsd 0x1000(%rbx),%xmm9
  EmitScalarMemory(code, kStoreScalar, 3, kRsp, 0x1008);  // movsd %xmm3,0x1008(%rsp)
  EmitScalarRegisters(code, kSubtractScalar, 2, 13);      // subsd %xmm13,%xmm2
  EmitScalarRegisters(code, kAddScalar, 12, 1);           // addsd %xmm1,%xmm12
  EmitScalarRegisters(code, kMultiplyScalar, 1, 2);       // mulsd %xmm2,%xmm1
  EmitPackedRegisters(code, kMovePacked, 8, 0);           // movapd %xmm0,%xmm8
  EmitPackedRegisters(code, kCompareOrdered, 1, 2);       // comisd %xmm2,%xmm1
  EmitPackedRegisters(code, kXorPacked, 7, 7);            // xorpd %xmm7,%xmm7
  EmitMoveRegister(code, kRbx, kRdi);                     // mov %rdi,%rbx
  EmitMoveRegister(code, kRdi, kRbx);                     // mov %rbx,%rdi
  EmitMoveImmediate(code, kRsi, 0x1122334455667788);      // movabs $0x1122334455667788,%rsi
  EmitAdjustStack(code, -0x1000);                         // sub $0x1000,%rsp
  EmitAdjustStack(code, 0x1000);                          // add $0x1000,%rsp
  EmitClearInt64(code, kRax);                             // movq $0x0,(%rax)
  EmitCallRegister(code, kRax);                           // call *%rax
  EmitCallThrough(code, kRax);                            // call *(%rax)
  EmitPush(code, kRbx);                                   // push %rbx
  EmitPop(code, kRbx);                                    // pop %rbx
  EmitReturn(code);                                       // ret
  EmitScalarData(code, kMultiplyScalar, 10, 0x162);       // mulsd 0x100(%rip),%xmm10
  EmitScalarData(code, kMoveScalar, 0, 0x16a);            // movsd 0x100(%rip),%xmm0
  EmitShortJump(code, kJumpIfAboveOrEqual, 4);            // jae .+6
}

const std::vector<uint8_t> kAssembled = {
    0xf2, 0x44, 0x0f, 0x10, 0x8b, 0x00, 0x10, 0x00, 0x00,        //
    0xf2, 0x0f, 0x11, 0x9c, 0x24, 0x08, 0x10, 0x00, 0x00,        //
    0xf2, 0x41, 0x0f, 0x5c, 0xd5,                                //
    0xf2, 0x44, 0x0f, 0x58, 0xe1,                                //
    0xf2, 0x0f, 0x59, 0xca,                                      //
    0x66, 0x44, 0x0f, 0x28, 0xc0,                                //
    0x66, 0x0f, 0x2f, 0xca,                                      //
    0x66, 0x0f, 0x57, 0xff,                                      //
    0x48, 0x89, 0xfb,                                            //
    0x48, 0x89, 0xdf,                                            //
    0x48, 0xbe, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11,  //
    0x48, 0x81, 0xec, 0x00, 0x10, 0x00, 0x00,                    //
    0x48, 0x81, 0xc4, 0x00, 0x10, 0x00, 0x00,                    //
    0x48, 0xc7, 0x00, 0x00, 0x00, 0x00, 0x00,                    //
    0xff, 0xd0,                                                  //
    0xff, 0x10,                                                  //
    0x53,                                                        //
    0x5b,                                                        //
    0xc3,                                                        //
    0xf2, 0x44, 0x0f, 0x59, 0x15, 0x00, 0x01, 0x00, 0x00,        //
    0xf2, 0x0f, 0x10, 0x05, 0x00, 0x01, 0x00, 0x00,              //
    0x73, 0x04,                                                  //
};

TEST(X86Code, EncodesAsTheAssemblerDoes) {
  // Counting alone gives the size that writing then fills exactly.
  CodeBuffer count{nullptr, 0, 0, false};
  EmitSequence(count);
  ASSERT_EQ(count.size, static_cast<int32_t>(kAssembled.size()));
  std::vector<uint8_t> bytes(kAssembled.size());
  CodeBuffer code{bytes.data(), 0, static_cast<int32_t>(bytes.size()), false};
  EmitSequence(code);
  EXPECT_FALSE(code.overflowed);
  EXPECT_EQ(bytes, kAssembled);
}

// A buffer too small keeps what fits, writes nothing past its end and says so.
TEST(X86Code, WritesNothingPastTheBuffer) {
  std::vector<uint8_t> bytes(kAssembled.size() + 4, 0xAA);
  CodeBuffer code{bytes.data(), 0, 20, false};
  EmitSequence(code);
  EXPECT_TRUE(code.overflowed);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 20, kAssembled.begin()));
  for (size_t i = 20; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0xAA) << i;
  const double number = 1;
  PlaceData(code, 16, &number, 8);  // would end past the capacity of 20
  EXPECT_EQ(bytes[20], 0xAA);
}

// What the row entry and the comparisons add: UCOMISD, DIVSD, ANDPD of a 16-byte constant, the
// 32-bit and word moves of the loop's registers (r12 and r13 among them), the conversions, the
// jumps of both lengths, forward once patched and back.
void EmitRowSequence(CodeBuffer& code) {
  EmitPackedData(code, kAndPacked, 2, 0x108);               // andpd 0x100(%rip),%xmm2
  EmitPackedRegisters(code, kCompareUnordered, 3, 3);       // ucomisd %xmm3,%xmm3
  EmitScalarMemory(code, kDivideScalar, 0, kRbp, 0x1000);   // divsd 0x1000(%rbp),%xmm0
  EmitLoad32(code, kR12, kRbp, 0x1000);                     // mov 0x1000(%rbp),%r12d
  EmitStore32(code, kR13, 0x1004, kRcx);                    // mov %ecx,0x1004(%r13)
  EmitCompare32(code, kR12, kRbp, 0x1008);                  // cmp 0x1008(%rbp),%r12d
  EmitSubtract32(code, kRax, kRbp, 0x100c);                 // sub 0x100c(%rbp),%eax
  EmitMoveImmediate32(code, kRcx, 0x7FFFFFFF);              // mov $0x7fffffff,%ecx
  EmitLoadWord(code, kR13, kRbp, 0x1010);                   // mov 0x1010(%rbp),%r13
  EmitStoreWord(code, kRbp, 0x1018, kR13);                  // mov %r13,0x1018(%rbp)
  EmitMoveRegister32(code, kRax, kR12);                     // mov %r12d,%eax
  EmitIncrementRegister32(code, kR12);                      // inc %r12d
  EmitAddWordRegister(code, kR13, 8);                       // add $0x8,%r13
  EmitIntegerToDouble(code, 9, kRax);                       // cvtsi2sd %eax,%xmm9
  EmitTruncateToInteger(code, kRcx, 0);                     // cvttsd2si %xmm0,%ecx
  EmitPush(code, kR12);                                     // push %r12
  EmitPop(code, kR13);                                      // pop %r13
  EmitRoundScalar(code, 10, 1, kRoundDown);                 // roundsd $0x9,%xmm1,%xmm10
  EmitScalarRegisters(code, kMaximumScalar, 0, 1);          // maxsd %xmm1,%xmm0
  EmitScalarMemory(code, kMinimumScalar, 0, kRbp, 0x1020);  // minsd 0x1020(%rbp),%xmm0
  EmitShortJump(code, kJumpIfParity, 6);                    // jp .+8
  const int32_t forward = EmitJumpIfEqualForward(code);     // je over the ret
  EmitReturn(code);                                         // ret
  PatchJump(code, forward);
  EmitJumpBack(code, 0);  // jmp to the first byte
}

const std::vector<uint8_t> kRowAssembled = {
    0x66, 0x0f, 0x54, 0x15, 0x00, 0x01, 0x00, 0x00,  //
    0x66, 0x0f, 0x2e, 0xdb,                          //
    0xf2, 0x0f, 0x5e, 0x85, 0x00, 0x10, 0x00, 0x00,  //
    0x44, 0x8b, 0xa5, 0x00, 0x10, 0x00, 0x00,        //
    0x41, 0x89, 0x8d, 0x04, 0x10, 0x00, 0x00,        //
    0x44, 0x3b, 0xa5, 0x08, 0x10, 0x00, 0x00,        //
    0x2b, 0x85, 0x0c, 0x10, 0x00, 0x00,              //
    0xb9, 0xff, 0xff, 0xff, 0x7f,                    //
    0x4c, 0x8b, 0xad, 0x10, 0x10, 0x00, 0x00,        //
    0x4c, 0x89, 0xad, 0x18, 0x10, 0x00, 0x00,        //
    0x44, 0x89, 0xe0,                                //
    0x41, 0xff, 0xc4,                                //
    0x49, 0x83, 0xc5, 0x08,                          //
    0xf2, 0x44, 0x0f, 0x2a, 0xc8,                    //
    0xf2, 0x0f, 0x2c, 0xc8,                          //
    0x41, 0x54,                                      //
    0x41, 0x5d,                                      //
    0x66, 0x44, 0x0f, 0x3a, 0x0b, 0xd1, 0x09,        //
    0xf2, 0x0f, 0x5f, 0xc1,                          //
    0xf2, 0x0f, 0x5d, 0x85, 0x20, 0x10, 0x00, 0x00,  //
    0x7a, 0x06,                                      //
    0x0f, 0x84, 0x01, 0x00, 0x00, 0x00,              //
    0xc3,                                            //
    0xe9, 0x86, 0xff, 0xff, 0xff,                    //
};

TEST(X86Code, EncodesTheRowEntrysInstructionsAsTheAssemblerDoes) {
  CodeBuffer count{nullptr, 0, 0, false};
  EmitRowSequence(count);
  ASSERT_EQ(count.size, static_cast<int32_t>(kRowAssembled.size()));
  std::vector<uint8_t> bytes(kRowAssembled.size());
  CodeBuffer code{bytes.data(), 0, static_cast<int32_t>(bytes.size()), false};
  EmitRowSequence(code);
  EXPECT_FALSE(code.overflowed);
  EXPECT_EQ(bytes, kRowAssembled);
}

#endif

}  // namespace
