/*
 * Supplies one set of code tables for tests that need tax types of several groups and calculation
 * kinds. JSON literals are parsed into a static inside an inline function, so the work is done on
 * the first call and later calls, from whichever source file, get a reference to the same object.
 * Entries with a kind are tax types; entries with a parentTaxType are subtypes of the type they
 * name.
 */
#pragma once

#include "core/json/strict_json.h"
#include "domain/entities/code_tables.h"

namespace ravlo::test {

// Tax types of each group and calculation, as the shipped tables have them, plus a fixed-amount
// VAT subtype ("V900") and a by-subtype fee ("T7") with one fixed and one rate subtype.
inline const CodeTables &invoiceCodeTables()
{
    // The seven documents go by position: tax types with subtypes, units, activities, countries,
    // currencies, weight units and an empty object. They share one type, so swapping two still
    // compiles. A subtype may state its own calculation: V900 says fixedAmount although its parent
    // T1 says percentage, while V009 states none. A new subtype needs a parentTaxType that matches
    // a code in the list.
    static const CodeTables tables = CodeTables::fromJson(OrderedJson::parse(R"json([
      {"kind":"taxType","code":"T1","descEn":"VAT","group":"vat","calculation":"percentage"},
      {"kind":"taxType","code":"T2","descEn":"Table (rate)","group":"tableTax","calculation":"percentage"},
      {"kind":"taxType","code":"T3","descEn":"Table (amount)","group":"tableTax","calculation":"fixedAmount"},
      {"kind":"taxType","code":"T4","descEn":"Withholding","group":"withholding","calculation":"percentage"},
      {"kind":"taxType","code":"T5","descEn":"Stamp (rate)","group":"taxableFee","calculation":"percentage"},
      {"kind":"taxType","code":"T6","descEn":"Stamp (amount)","group":"taxableFee","calculation":"fixedAmount"},
      {"kind":"taxType","code":"T7","descEn":"Entertainment","group":"taxableFee","calculation":"bySubtype"},
      {"kind":"taxType","code":"T13","descEn":"Stamp (rate)","group":"nonTaxableFee","calculation":"percentage"},
      {"kind":"taxType","code":"T14","descEn":"Stamp (amount)","group":"nonTaxableFee","calculation":"fixedAmount"},
      {"code":"V009","parentTaxType":"T1","descEn":"General"},
      {"code":"V900","parentTaxType":"T1","descEn":"Fixed VAT","calculation":"fixedAmount"},
      {"code":"Ent01","parentTaxType":"T7","descEn":"Rate"},
      {"code":"Ent02","parentTaxType":"T7","descEn":"Amount","calculation":"fixedAmount"},
      {"code":"Tbl01","parentTaxType":"T2","descEn":"Table rate"},
      {"code":"Tbl02","parentTaxType":"T3","descEn":"Table amount","calculation":"fixedAmount"},
      {"code":"W010","parentTaxType":"T4","descEn":"Withholding"},
      {"code":"ST01","parentTaxType":"T5","descEn":"Stamp"},
      {"code":"ST02","parentTaxType":"T6","descEn":"Stamp","calculation":"fixedAmount"},
      {"code":"RD01","parentTaxType":"T13","descEn":"Stamp"},
      {"code":"RD02","parentTaxType":"T14","descEn":"Stamp","calculation":"fixedAmount"}
    ])json"),
        OrderedJson::parse(R"([{"code":"EA","descEn":"each"},{"code":"KGM","descEn":"Kilogram"}])"),
        OrderedJson::parse(R"([{"code":"4620","descEn":"Wholesale"}])"),
        OrderedJson::parse(R"([{"code":"EG","descEn":"Egypt"},{"code":"US","descEn":"United States"}])"),
        OrderedJson::parse(R"([{"code":"EGP","descEn":"Egyptian Pound"},{"code":"USD","descEn":"US Dollar"}])"),
        OrderedJson::parse(R"([{"code":"KGM","descEn":"Kilogram"}])"), OrderedJson::parse("{}"));
    return tables;
}

} // namespace ravlo::test
