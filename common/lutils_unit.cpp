/*
 * Inclusive range test with bounds in either order, plus the 32- and 64-bit Min and Max it uses.
 */
#include "lutils_unit.h"

bool ComprisEntre(int32_t Val, int32_t TheMin, int32_t TheMax) {
  return Min(TheMin, TheMax) <= Val && Val <= Max(TheMin, TheMax);
}

int32_t Max(int32_t A, int32_t B) { return A >= B ? A : B; }
int64_t Max(int64_t A, int64_t B) { return A >= B ? A : B; }
int32_t Min(int32_t A, int32_t B) { return A < B ? A : B; }
int64_t Min(int64_t A, int64_t B) { return A < B ? A : B; }
