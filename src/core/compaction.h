#pragma once

#include <QString>
#include <cstdint>

class Session;
class UserInterface;

// A database file grows with deleted rows, replaced lists and (from
// earlier builds) zeros written ahead. Once more than half of it is space
// no reader reaches, the window offers to give it back, once: declined, the
// offer comes again only when the file has grown to twice that size.
bool CompactionWanted(Session& session);

QString CompactionQuestion(std::int64_t fileBytes, std::int64_t deadBytes);

// Asks, when wanted, and compacts on "TAK" or records the "NIE". Returns
// the line to show on the outcome bar: what was given back, or why not;
// empty when nothing was asked.
QString OfferCompaction(Session& session, UserInterface& ui);
