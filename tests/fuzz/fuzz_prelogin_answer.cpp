// SPDX-License-Identifier: GPL-3.0-or-later

// The PRELOGIN answer comes from whatever listens at the server's address and port.
#include "import/TlsOffer.h"

#include <QByteArrayView>
#include <cstddef>
#include <cstdint>

using TlsOffer::Answer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));
    const int length = TlsOffer::answerLength(bytes);
    const Answer answer = TlsOffer::readAnswer(bytes);
    // A length is a whole packet's, header included, and no more than its 16-bit field holds.
    if (length != 0 && (length < 8 || length > 0xFFFF))
        __builtin_trap();
    // Only a whole answer says anything, and bytes behind it change nothing.
    if ((length == 0 || length > bytes.size()) && answer != Answer::NoAnswer)
        __builtin_trap();
    if (length != 0 && length <= bytes.size() && TlsOffer::readAnswer(bytes.first(length)) != answer)
        __builtin_trap();
    // "No TLS" needs the ENCRYPTION option (token 1) with the value ENCRYPT_NOT_SUP (2) somewhere in the packet.
    if (answer == Answer::NoTls && !bytes.first(length).sliced(8).contains('\x02'))
        __builtin_trap();
    return 0;
}
