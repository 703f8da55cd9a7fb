/*
 * Tests WithUtf8Declaration. Every charset the head declares, both in a meta charset and in an
 * http-equiv content, is rewritten to utf-8 in place. The declaration keeps its own quoting and
 * the case of its attribute name. When nothing is declared, a quoted meta charset tag goes right
 * after the opening head tag. Without a head tag it goes after the html tag, without that after
 * the doctype, and otherwise at the very start.
 */
#include "text/HtmlCharset.h"

#include <gtest/gtest.h>

#include <string>

namespace trawlix {
namespace {

TEST(WithUtf8Declaration, EveryDeclaredCharsetBecomesUtf8OrOneIsAdded) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The unquoted, double-quoted and single-quoted values show that only the value changes. The
  // quotes around it stay as they were.
  const Case cases[] = {
      {"<html><head><meta charset=iso-8859-1><title>T</title></head></html>",
       "<html><head><meta charset=utf-8><title>T</title></head></html>"},
      {"<head><META CHARSET=\"Windows-1252\"></head>", "<head><META CHARSET=\"utf-8\"></head>"},
      {"<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">"
       "<meta charset='latin1'/></head>",
       "<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
       "<meta charset='utf-8'/></head>"},
      // None declared: one goes first into the head, the document, or after the doctype.
      {"<!DOCTYPE html><html lang=fr><head><title>T</title></head></html>",
       "<!DOCTYPE html><html lang=fr><head><meta charset=\"utf-8\"><title>T</title></head></html>"},
      {"<html><body>x</body></html>", "<html><meta charset=\"utf-8\"><body>x</body></html>"},
      {"<!doctype html><p>x", "<!doctype html><meta charset=\"utf-8\"><p>x"},
      {"plain", "<meta charset=\"utf-8\">plain"},
      {"", "<meta charset=\"utf-8\">"},
      // Neither a <header> nor a charset in the body counts as the head's declaration.
      {"<html><header>h</header><head></head><body><meta charset=x></body></html>",
       "<html><header>h</header><head><meta charset=\"utf-8\"></head><body><meta charset=x>"
       "</body></html>"},
      {"<head><meta name=description content=\"charset=koi8\"></head>",
       "<head><meta charset=\"utf-8\"><meta name=description content=\"charset=koi8\"></head>"},
  };
  // An empty input gets the tag alone.
  for (const Case &c : cases) EXPECT_EQ(WithUtf8Declaration(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace trawlix
