#pragma once

#include "Utils/Config.h"

// Base64 with the RFC 4648 alphabet, no line breaks.
namespace Corvane {
namespace Utils {

// Encoded size of length bytes, terminating zero included.
int base64EncodeLen(int length);
// Returns the characters written, terminating zero included.
int base64Encode(char* text, const char* data, int length);
// Room for decoding the leading alphabet characters of text, plus a zero.
int base64DecodeLen(const char* text);
// Decodes the leading alphabet characters of text (decoding stops at "=",
// white space or any other byte outside the alphabet), writes a terminating
// zero after them and returns the bytes decoded. Size data with
// base64DecodeLen.
int base64Decode(char* data, const char* text);

}  // namespace Utils
}  // namespace Corvane
