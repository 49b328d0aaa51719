#pragma once

namespace snv
{
/** The artist-pack signature key, fixed by the build (SONVIRA_PACK_SIGNING_KEY).
    Only the signature computation reads it; it is never logged or shown. */
const char* packSigningKey() noexcept;
} // namespace snv
