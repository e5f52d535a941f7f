// The elementary functions that scripts and the move layer use, computed by code of our own rather
// than the C library's, so that the 32-bit Windows module and the Linux build compute the same
// double for every argument (each C library rounds its own way in the last bit, and the Windows
// runtime's are slow x87 instructions). Plain double arithmetic in a fixed order, compiled the
// same on both targets. Each result lies within one unit in the last place of the correctly
// rounded value; zeros, infinities, NaN and the C standard's special cases come out as the C
// library gives them. The square root needs nothing of ours: IEEE arithmetic rounds it exactly.
#pragma once

double MathSin(double x);
double MathCos(double x);
double MathTan(double x);
double MathAtan(double x);
double MathAtan2(double y, double x);
double MathExp(double x);
double MathLog(double x);
double MathPow(double x, double y);
