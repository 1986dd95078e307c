// What a second copy (or anyone else of this user) sends to the running copy.
#include "app/single_instance.h"
#include "fuzz_target.h"

FUZZ_TARGET(hand_over) {
  const QByteArray bytes = fuzz_bytes(data, size);
  for (const quint32 limit : {quint32(16), SingleInstance::kMaxMessage}) {
    const HandOverFrame frame = decode_hand_over(bytes, SingleInstance::kTag, limit);
    if (frame.status == HandOverFrame::Message || frame.status == HandOverFrame::Foreign) {
      FUZZ_CHECK(frame.size >= 8 && frame.size <= bytes.size() && frame.size <= 8 + qint64(limit));
    }
    if (frame.status == HandOverFrame::Message) FUZZ_CHECK(!frame.text.contains(QChar(0)));
    // Bytes after a frame never change it.
    const HandOverFrame longer =
        decode_hand_over(bytes + QByteArray("\r\nmore", 6), SingleInstance::kTag, limit);
    if (frame.status != HandOverFrame::Incomplete) {
      FUZZ_CHECK(longer.status == frame.status && longer.text == frame.text);
    }
  }
  return 0;
}
