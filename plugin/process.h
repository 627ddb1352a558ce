#pragma once
// The application's graph run on a host's audio, shared by every plug-in format so that
// they all produce the same samples for the same settings.
#include <cstdint>

class QV_Application;

// Takes the published settings, then runs the graph over frames samples of in, cut into
// pieces of at most the application's block length, writing the result to left and right.
// Silence when there is no graph. Allocates nothing, takes no lock.
void QV_process_block(QV_Application& app, const float* in, float* left, float* right,
                      int32_t frames);

// Makes rate the clock of every effect, truncated toward zero; anything outside
// 1 Hz..10 MHz is not a rate and is ignored. Returns whether it was taken.
bool QV_set_sample_rate(QV_Application& app, float rate);
