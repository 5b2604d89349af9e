#pragma once
// The binding's error categories: "sz" (its own codes), "HRESULT" (results of the 7-Zip
// library) and "operation" (per-item results of an extraction or test), and the makers of
// error codes in them. Categories are created once on first use and never destroyed.
// Thread affinity: any thread.
#include <cstdint>
#include <system_error>

#include "archive/SzTypes.h"

namespace sz {

// The binding's own codes ("sz" category).
enum SzError : int {
    kUnspecifiedError = 1,
    kNoItemFilter = 2,
    kFeatureNotSupported = 3,
    kNoIndices = 4,
    kInvalidArchivePath = 5,
    kInvalidOutputBufferSize = 6,
    kInvalidCompressionMethod = 7,
    kInvalidDictionarySize = 8,
    kInvalidIndex = 9,
    kInvalidWordSize = 10,
    kItemIsAFolder = 11,
    kItemMarkedAsDeleted = 12,
    kItemNotFound = 13,
    kNoKnownSignature = 14,
    kNonEmptyOutputBuffer = 15,
    kNullOutputBuffer = 16,
    kWrongVariantType = 17,
    kUnsupportedOperation = 18,
    kUnsupportedVariantType = 19,
    kWrongUpdateMode = 20,
    kInvalidZipPassword = 21,
};

// Per-item results of the library (1 to 9) and the binding's refinements (18 to 21).
enum OperationResult : int {
    kUnsupportedMethod = 1,
    kDataError = 2,
    kCrcError = 3,
    kUnavailable = 4,
    kUnexpectedEnd = 5,
    kDataAfterEnd = 6,
    kIsNotArc = 7,
    kHeadersError = 8,
    kWrongPassword = 9,
    kDataErrorEncrypted = 18,
    kCrcErrorEncrypted = 19,
    kWrongPasswordGuess = 20,
    kPasswordRequired = 21,
};

const std::error_category &szCategory();
const std::error_category &hresultCategory();
const std::error_category &operationCategory();

std::error_code szErrorCode(int value);
std::error_code hresultErrorCode(HRESULT value);
std::error_code operationErrorCode(int value);
// The calling thread's last system error (errno), in the operating system's category.
std::error_code lastErrorCode();

} // namespace sz
