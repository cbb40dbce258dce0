#pragma once

// The side channel for the byte parts of the bridge's answers, shared by the application and the
// web process extension that receives them.
//
// WebKit hands a custom-scheme answer to the web process in 8 KiB pieces, one message each, so a
// 1 MiB picture costs about 30 ms in transit. A message to the page arrives as one piece, so when
// the page says it can take them, an answer's parts travel as one user message and the scheme
// answer keeps only the JSON head, naming the message in a header.

namespace kobaro {

// Where the extension lies: a folder beside the program (or in the package's library folder).
inline constexpr const char* kAnswerPartsExtensionFolder = "web-extension";
inline constexpr const char* kAnswerPartsExtensionFile = "kobaro-answer-parts.so";

// Request header by which the page says that the extension is in place.
inline constexpr const char* kAnswerPartsRequestHeader = "X-Kobaro-Answer-Parts";
inline constexpr const char* kAnswerPartsByMessage = "message";

// Answer header naming the message that carries the answer's parts.
inline constexpr const char* kAnswerPartsMessageHeader = "X-Kobaro-Answer-Parts-Message";

// The message: (t ay), its number and the parts one after the other.
inline constexpr const char* kAnswerPartsMessageName = "kobaro-answer-parts";
inline constexpr const char* kAnswerPartsMessageType = "(tay)";

// What the extension puts on the page's window before any script runs; the bridge script takes
// it and removes it. Called with a message number, it gives the parts as one Uint8Array, or a
// promise of it while the message is still on its way.
inline constexpr const char* kAnswerPartsFunction = "__kobaroTakeAnswerParts";

}  // namespace kobaro
