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
  EmitJumpIfAboveOrEqual(code, 4);                        // jae .+6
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

#endif

}  // namespace
