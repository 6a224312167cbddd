#pragma once

#include "app/Timing.h"
#include "link/LinkJob.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace quorvel {

// A range read of one item for many ports (extensions "CC20", accounts
// "CC30", trunks "CC40"), cut into requests whose answers fit on one line.
//
// A request is code + item (two decimal digits) + first + last index (four
// hex digits each). The exchange answers each with one line: the answer
// type ("CC21", "CC31", "CC41") + item + first index + the values of the
// consecutive ports, `width` characters each; for extension item 14 a
// two-digit talk-limit slot stands before the index and every slot comes
// as a line of its own. The exchange does not echo a range read: the
// answer is the confirmation.
//
// The receiver keeps at most Timing::maxLineLength characters of a line
// whose CR has not come yet (a longer one arriving in two reads is emptied
// before its end), so an answer is kept within that many characters: a
// request asks for at most ⌊(longestAnswer − 10 − slot) / width⌋ ports, the
// 10 being "CC", type, item and index and slot the 2 characters of a
// slotted answer: ⌊246 / width⌋ ports, ⌊244 / width⌋ with a slot.
//
//     RangeRead read { QStringLiteral("CC20"), 3, 0, 255, 2 };
//     auto answers = std::make_shared<int>(0); // the job outlives this scope
//     job.append(read.steps([answers](const QString&) { ++*answers; },
//         [answers](bool whole) { ... }));
struct RangeRead {
    QString code;               // "CC20", "CC30" or "CC40"
    int item = 0;               // 0..99
    int first = 0;              // first index, 0..65535
    int last = 0;               // last index, first..65535
    int width = 2;              // characters per value in the answer
    QStringList slots;          // slotted answers (extension item 14): the slots each request is answered for
    int attempts = 3;           // requests per chunk before it is given up
    double answerWaitSec = 3.0; // how long each request waits for its answers
    int longestAnswer = Timing().maxLineLength; // without CR

    struct Chunk {
        int first = 0;
        int last = 0;
        QString request;
    };

    // Why the read cannot be made (unknown code, item, range or width), or
    // nothing.
    std::optional<QString> problem() const;
    // The answer's type: "CC21", "CC31", "CC41" (empty for a bad code).
    QString answerType() const;
    // How many ports one request asks for (0 when the width leaves no room).
    int portsPerRequest() const;
    // The requests covering first..last, in order, each port once (none
    // when problem() says why).
    std::vector<Chunk> chunks() const;
    // The beginning of the answer to the request starting at chunkFirst,
    // for the slot (empty when answers carry none): type + item + slot +
    // WordToHex(chunkFirst).
    QString answerHead(int chunkFirst, const QString& slot = {}) const;

    // Steps that send each request and wait up to answerWaitSec for its
    // answer lines (one, or one per slot), sending the request again, up to
    // `attempts` requests in all, while answers are missing. Every answer
    // line is handed to onAnswer once (the report handler of its type has
    // already stored it); onDone hears at the end whether every chunk was
    // answered. Each chunk counts one step of progress. A bad read gives a
    // single step that logs why and reports false.
    LinkJob steps(LinkJob::LineFn onAnswer = {}, std::function<void(bool whole)> onDone = {}) const;
};

} // namespace quorvel
