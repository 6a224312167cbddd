/*
 * Reads a range of indexed values in chunks small enough for each answer to fit on one line.
 * steps() turns the request into a LinkJob: it checks the fields with problem(), then adds one
 * repeated ask per chunk from chunks(), and a last step that reports the outcome. The callbacks of
 * a chunk share the set of answers still missing, and all chunks share one success flag. These
 * live in shared pointers because the callbacks run after steps() has returned.
 */
#include "link/RangeRead.h"

#include "app/Conversions.h"
#include "app/Log.h"

#include <algorithm>
#include <memory>
#include <set>

namespace quorvel {

namespace {

constexpr int kLastIndex = 0xFFFF;
// "CC", the answer type's two digits, the item's two and the index's four.
constexpr int kAnswerHead = 10;
constexpr int kSlotDigits = 2;

// A received line may carry one stray character before "CC".
QString withoutStray(const QString& line)
{
    return line.startsWith(QLatin1String("?CC")) ? line.mid(1) : line;
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// What one chunk still waits for: its answer, or the answers of the slots
// not seen yet.
struct ChunkAnswers {
    std::set<QString> missing; // slots; for an answer without slot, the empty text
};

} // namespace

// The answer's type is the request's plus one. An unlisted code gives an empty text, which
// problem() turns into an error.
QString RangeRead::answerType() const
{
    if (code == QLatin1String("CC20"))
        return QStringLiteral("CC21");
    if (code == QLatin1String("CC30"))
        return QStringLiteral("CC31");
    if (code == QLatin1String("CC40"))
        return QStringLiteral("CC41");
    return {};
}

// The values that fit beside the head. If longestAnswer were 50 and width 4, 40 characters would
// hold 10 values; with slots, 38 would hold 9. Zero means that not even one fits.
int RangeRead::portsPerRequest() const
{
    if (width <= 0)
        return 0;
    const int room = longestAnswer - kAnswerHead - (slots.isEmpty() ? 0 : kSlotDigits);
    return room > 0 ? room / width : 0;
}

std::optional<QString> RangeRead::problem() const
{
    if (answerType().isEmpty())
        return QStringLiteral("unknown range read %1").arg(code);
    // twoDigits pads but does not cut: item 100 would take three digits and shift the index behind
    // it.
    if (item < 0 || item > 99)
        return QStringLiteral("item %1 is not two decimal digits").arg(item);
    if (first < 0 || last > kLastIndex || first > last)
        return QStringLiteral("range %1..%2 is not within 0..65535").arg(first).arg(last);
    // chunks() advances by this number, so zero would keep its loop from ever ending.
    if (portsPerRequest() < 1)
        return QStringLiteral("values of width %1 do not fit on a line").arg(width);
    for (const QString& slot : slots) {
        if (slot.size() != kSlotDigits)
            return QStringLiteral("slot \"%1\" is not two characters").arg(slot);
    }
    return std::nullopt;
}

std::vector<RangeRead::Chunk> RangeRead::chunks() const
{
    std::vector<Chunk> out;
    if (problem())
        return out;
    const int per = portsPerRequest();
    // With 10 ports per request, 0..25 becomes 0..9, 10..19 and 20..25.
    for (int from = first; from <= last; from += per) {
        const int to = std::min(last, from + per - 1);
        out.push_back(Chunk { from, to, code + twoDigits(item) + WordToHex(from) + WordToHex(to) });
    }
    return out;
}

// For code CC20, item 5, slot "01" and first index 16 this gives "CC2105010010". The chunk's last
// index is not part of the head, so an answer is matched by its first index alone.
QString RangeRead::answerHead(int chunkFirst, const QString& slot) const
{
    return answerType() + twoDigits(item) + slot + WordToHex(chunkFirst);
}

LinkJob RangeRead::steps(LinkJob::LineFn onAnswer, std::function<void(bool whole)> onDone) const
{
    LinkJob job;
    if (const std::optional<QString> why = problem()) {
        const QString text = *why;
        // The refusal is reported when the job runs, so onDone is called from a job step here as
        // well.
        job.run([text, onDone] {
            qCWarning(lcLink).noquote() << "range read not made:" << text;
            if (onDone)
                onDone(false);
        });
        return job;
    }
    const auto whole = std::make_shared<bool>(true);
    // The callbacks work on this copy, so the original may change or go away before the job ends.
    const RangeRead read = *this;
    for (const Chunk& chunk : chunks()) {
        auto answers = std::make_shared<ChunkAnswers>();
        if (slots.isEmpty())
            answers->missing.insert(QString());
        else
            answers->missing.insert(slots.begin(), slots.end());
        // An answer to this chunk that is still missing: its head and slot.
        const auto missingSlot = [read, chunk, answers](const QString& raw) -> std::optional<QString> {
            const QString line = withoutStray(raw);
            for (const QString& slot : answers->missing) {
                if (line.startsWith(read.answerHead(chunk.first, slot)))
                    return slot;
            }
            return std::nullopt;
        };
        // Each round asks again for what is still missing.
        LinkJob round;
        // The count is taken when the round is built: if three of four slots have answered, the
        // next round waits for one line, though the request is sent again in full.
        round.generate([read, chunk, answers, missingSlot, onAnswer] {
            LinkJob ask;
            ask.send(chunk.request)
                .awaitLinesFor(
                    int(answers->missing.size()), read.answerWaitSec,
                    [missingSlot](const QString& line) { return missingSlot(line).has_value(); },
                    [answers, missingSlot, onAnswer](const QString& line) {
                        // Once erased, a repeat of the same answer no longer passes the filter
                        // above.
                        if (const std::optional<QString> slot = missingSlot(line))
                            answers->missing.erase(*slot);
                        if (onAnswer)
                            onAnswer(withoutStray(line));
                    });
            return ask;
        });
        job.repeatUntil(
            std::move(round), [answers] { return answers->missing.empty(); }, read.attempts,
            [whole, chunk](bool answered) {
                // The flag is only ever cleared, so one unanswered chunk makes the final result
                // false whatever the others bring.
                if (answered)
                    return;
                *whole = false;
                qCWarning(lcLink).noquote() << "range read" << chunk.request << "not answered";
            });
    }
    job.run([whole, onDone] {
        if (onDone)
            onDone(*whole);
    });
    return job;
}

} // namespace quorvel
