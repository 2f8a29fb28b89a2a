// Standard input as a byte stream (Windows opens it in text mode).
#pragma once

namespace orucnv::prepare {

void SetStdinBinary() noexcept;

}  // namespace orucnv::prepare
