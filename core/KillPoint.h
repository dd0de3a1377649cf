#pragma once

// A test seam for crash safety: the process ends at once, as kill -9 would
// end it, when it reaches the step that OXEL_TEST_KILL_AT names, or, for
// "<step>#<n>", when it reaches that step for the n-th time. Without the
// variable (as in every real run) it does nothing.
void testKillPoint(const char* step);
