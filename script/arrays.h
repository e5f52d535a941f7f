// Numeric arrays: storage that grows in steps of 32 elements up to 4096, and the shared scratch
// cell that stands for every element outside 0..4095.
#pragma once

#include <cmath>
#include <cstdint>

#include "script/convert.h"
#include "script/limits.h"
#include "script/script.h"

// The element number an index addresses: ToInt32 of its floor.
inline int32_t ElementNumber(double index) { return DoubleToInt32(std::floor(index)); }

// Grows the array so that element n exists; nothing for n outside 0..4095 or already present.
// Returns false when the storage could not be obtained (the array is then left as it was).
bool EnsureCapacity(NumArray* array, int32_t n);

// The cell of element n for reading or writing; the scratch cell, set to 0, when n is out of
// range or the array could not grow.
double* ElementCellAt(NumArray* array, int32_t n);

inline double* ElementCell(NumArray* array, double index) {
  const int32_t n = ElementNumber(index);
  if (n >= 0 && n < array->capacity) return array->elements + n;
  return ElementCellAt(array, n);
}

inline double ReadElement(NumArray* array, double index) { return *ElementCell(array, index); }
