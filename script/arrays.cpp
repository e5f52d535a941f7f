// Numeric arrays: growth in steps of 32 elements and the shared scratch cell.
#include "script/arrays.h"

#include <cstdlib>
#include <cstring>

#include "script/script_state.h"

// Storage grows to the next multiple of 32 above n; the old elements are copied, the new ones
// start at 0. When storage cannot be obtained the array keeps its old storage and the access
// goes to the scratch cell, as for an index out of range.
bool EnsureCapacity(NumArray* array, int32_t n) {
  if (n < 0 || n >= kArrayMaxElements || n < array->capacity) return true;
  int32_t newCapacity = array->capacity;
  while (newCapacity <= n) newCapacity += kArrayGrowth;
  auto* storage =
      static_cast<double*>(std::calloc(static_cast<size_t>(newCapacity), sizeof(double)));
  if (storage == nullptr) return false;
  if (array->capacity > 0) {
    std::memcpy(storage, array->elements, static_cast<size_t>(array->capacity) * sizeof(double));
  }
  std::free(array->elements);
  array->elements = storage;
  array->capacity = newCapacity;
  return true;
}

double* ElementCellAt(NumArray* array, int32_t n) {
  if (n < 0 || n >= kArrayMaxElements || !EnsureCapacity(array, n)) {
    scriptState.scratchCell = 0;
    return &scriptState.scratchCell;
  }
  return array->elements + n;
}
