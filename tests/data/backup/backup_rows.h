/*
 * Inserts one row at a time into the program's tables through an open SqlSession, so the caller
 * decides which transaction the rows belong to. Callers pass just the values their tests look at;
 * the others, times included, are fixed, so repeated runs write the same rows. Devices and
 * receipts replace a row with the same key, while drafts, products and receivers are plain
 * inserts.
 */
#pragma once

#include "data/local/database/app_database.h"

#include <QString>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {

// Rows with only the columns the tables require, for tests that count and carry them.
inline void addDraft(SqlSession &s, const QString &id)
{
    const DateTime t = DateTime::utc(2025, 1, 1);
    s.insert(AppDatabase::drafts(), {{u"id"_s, id}, {u"env"_s, u"preprod"_s}, {u"document_type"_s, u"i"_s},
                                     {u"status"_s, u"draft"_s}, {u"payload"_s, u"{}"_s}, {u"created_at"_s, t}, {u"updated_at"_s, t}});
}

// Sets no variants, so that column gets whatever default the table has.
inline void addProduct(SqlSession &s, const QString &id)
{
    const DateTime t = DateTime::utc(2025, 1, 1);
    s.insert(AppDatabase::products(), {{u"id"_s, id}, {u"env"_s, u"preprod"_s}, {u"item_code"_s, u"EG-1"_s},
                                       {u"item_type"_s, u"EGS"_s}, {u"name_en"_s, u"Tea"_s}, {u"created_at"_s, t}, {u"updated_at"_s, t}});
}

inline void addReceiver(SqlSession &s, const QString &id)
{
    const DateTime t = DateTime::utc(2025, 1, 1);
    s.insert(AppDatabase::savedReceivers(), {{u"id"_s, id}, {u"type"_s, u"B"_s}, {u"name"_s, u"Co"_s},
                                             {u"party_json"_s, u"{}"_s}, {u"created_at"_s, t}, {u"updated_at"_s, t}});
}

// lastUuid and nextSequence are stored as given, with no check that a matching receipt exists.
inline void addDevice(SqlSession &s, const QString &serial, const QString &lastUuid, int nextSequence)
{
    s.insert(AppDatabase::posDevices(), {{u"env"_s, u"preprod"_s}, {u"serial"_s, serial}, {u"profile_json"_s, u"{}"_s},
                                         {u"last_uuid"_s, lastUuid}, {u"next_sequence"_s, nextSequence},
                                         {u"updated_at"_s, DateTime::utc(2025, 1, 1)}},
             InsertMode::orReplace);
}

// The receipt number follows from the sequence: 99 gives R-99. The device named by serial needn't
// have been added, which lets a test have a receipt without its device.
inline void addReceipt(SqlSession &s, const QString &uuid, const QString &serial, int sequence, const QString &status)
{
    const DateTime t = DateTime::utc(2025, 2, 1);
    s.insert(AppDatabase::posReceipts(),
             {{u"env"_s, u"preprod"_s}, {u"uuid"_s, uuid}, {u"pos_serial"_s, serial}, {u"sequence"_s, sequence},
              {u"receipt_number"_s, u"R-"_s + QString::number(sequence)}, {u"type_code"_s, u"s"_s},
              {u"date_time_issued"_s, t}, {u"total_amount"_s, u"10.00"_s}, {u"currency"_s, u"EGP"_s},
              {u"json"_s, u"{}"_s}, {u"source"_s, u"till"_s}, {u"status"_s, status}, {u"created_at"_s, t}},
             InsertMode::orReplace);
}

} // namespace ravlo::test
