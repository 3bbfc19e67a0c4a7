/*
 * Builds an EngineError's display text by prefixing each kind's message, or by writing both counts
 * for NotEnoughBars.
 */
#include "research_statistics/research_statistics.h"

namespace quorvane {

std::string format_engine_error(const EngineError& error) {
  switch (error.kind) {
    case EngineError::Kind::Parse: return "Tolvex parse error: " + error.text;
    case EngineError::Kind::NotEnoughBars:
      return "not enough bars: need at least " + std::to_string(error.needed) + ", got " +
             std::to_string(error.got);
    case EngineError::Kind::UnsupportedCudaBackend:
      return "unsupported CUDA backend: " + error.text;
    case EngineError::Kind::Cuda: return "CUDA error: " + error.text;
  }
  // Reached only by a kind value outside the four enumerators.
  return error.text;
}

}  // namespace quorvane
