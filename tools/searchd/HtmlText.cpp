#include "searchd/HtmlText.h"

#include "searchd/Text.h"

#include <gumbo.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace trawlix::searchd {

namespace {

// Elements whose content is not text a reader sees.
bool hidden(GumboTag tag) {
  switch (tag) {
  case GUMBO_TAG_SCRIPT:
  case GUMBO_TAG_STYLE:
  case GUMBO_TAG_NOSCRIPT:
  case GUMBO_TAG_TEMPLATE:
  case GUMBO_TAG_HEAD:
  case GUMBO_TAG_IFRAME:
  case GUMBO_TAG_OBJECT:
  case GUMBO_TAG_SVG:
  case GUMBO_TAG_MATH:
    return true;
  default:
    return false;
  }
}

// Elements that only ever sit beside words, never inside one; the rest get a blank around them
// so that "<p>a</p><p>b</p>" reads "a b", not "ab".
bool inline_(GumboTag tag) {
  switch (tag) {
  case GUMBO_TAG_A: case GUMBO_TAG_ABBR: case GUMBO_TAG_B: case GUMBO_TAG_BDI:
  case GUMBO_TAG_BDO: case GUMBO_TAG_CITE: case GUMBO_TAG_CODE: case GUMBO_TAG_DATA:
  case GUMBO_TAG_DFN: case GUMBO_TAG_EM: case GUMBO_TAG_FONT: case GUMBO_TAG_I:
  case GUMBO_TAG_KBD: case GUMBO_TAG_MARK: case GUMBO_TAG_Q: case GUMBO_TAG_S:
  case GUMBO_TAG_SAMP: case GUMBO_TAG_SMALL: case GUMBO_TAG_SPAN: case GUMBO_TAG_STRONG:
  case GUMBO_TAG_SUB: case GUMBO_TAG_SUP: case GUMBO_TAG_TIME: case GUMBO_TAG_TT:
  case GUMBO_TAG_U: case GUMBO_TAG_VAR: case GUMBO_TAG_BIG: case GUMBO_TAG_STRIKE:
    return true;
  default:
    return false;
  }
}

const GumboVector *childrenOf(const GumboNode *node) {
  if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
  if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
    return &node->v.element.children;
  return nullptr;
}

// Depth first, without recursion: a page nested a hundred thousand levels deep must not
// overflow the stack. enter() returns false to skip a node's children; leave() follows them.
template <typename Enter, typename Leave>
void walk(const GumboNode *root, Enter enter, Leave leave) {
  std::vector<std::pair<const GumboNode *, unsigned>> stack;
  if (!enter(root)) return;
  stack.emplace_back(root, 0);
  while (!stack.empty()) {
    auto &[node, next] = stack.back();
    const GumboVector *children = childrenOf(node);
    if (!children || next >= children->length) {
      leave(node);
      stack.pop_back();
      continue;
    }
    const auto *child = static_cast<const GumboNode *>(children->data[next++]);
    if (enter(child)) stack.emplace_back(child, 0);
  }
}

bool isElement(const GumboNode *node, GumboTag tag) {
  return (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) &&
         node->v.element.tag == tag;
}

// The visible text under node (node's own tag is not judged).
std::string textUnder(const GumboNode *node) {
  std::string out;
  walk(
      node,
      [&](const GumboNode *n) {
        switch (n->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
          out += n->v.text.text;
          return false;
        case GUMBO_NODE_DOCUMENT:
          return true;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
          if (n != node && hidden(n->v.element.tag)) return false;
          if (!inline_(n->v.element.tag)) out.push_back(' ');
          return true;
        default:
          return false;  // comments
        }
      },
      [&](const GumboNode *n) {
        if (n->type != GUMBO_NODE_DOCUMENT && !inline_(n->v.element.tag)) out.push_back(' ');
      });
  return CollapseSpace(out);
}

// The first element with this tag; nullptr when none.
const GumboNode *findFirst(const GumboNode *root, GumboTag tag) {
  const GumboNode *found = nullptr;
  walk(
      root,
      [&](const GumboNode *n) {
        if (found) return false;
        if (isElement(n, tag)) {
          found = n;
          return false;
        }
        return childrenOf(n) != nullptr;
      },
      [](const GumboNode *) {});
  return found;
}

std::string metaDescription(const GumboNode *root) {
  std::string description;
  walk(
      root,
      [&](const GumboNode *n) {
        if (!description.empty()) return false;
        if (isElement(n, GUMBO_TAG_META)) {
          const GumboAttribute *name = gumbo_get_attribute(&n->v.element.attributes, "name");
          const GumboAttribute *content = gumbo_get_attribute(&n->v.element.attributes, "content");
          if (name && content && ::strcasecmp(name->value, "description") == 0)
            description = CollapseSpace(content->value);
          return false;
        }
        return childrenOf(n) != nullptr;
      },
      [](const GumboNode *) {});
  return description;
}

bool nameIs(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::any_of(names.begin(), names.end(), [&](std::string_view n) {
    return n.size() == name.size() && ::strncasecmp(n.data(), name.data(), n.size()) == 0;
  });
}

// Elements without an end tag, and elements that the next sibling closes: neither nests.
bool nestsNot(std::string_view name) {
  return nameIs(name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link",
                       "meta", "param", "source", "track", "wbr", "p", "li", "dt", "dd",
                       "option", "optgroup", "tr", "td", "th", "tbody", "thead", "tfoot",
                       "colgroup", "rb", "rt", "rp"});
}

// Where the tag starting at `at` ("<" included) ends, past its ">", quoted values skipped.
std::size_t tagEnd(std::string_view html, std::size_t at) {
  char quote = 0;
  for (std::size_t i = at + 1; i < html.size(); ++i) {
    const char c = html[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return html.size();
}

}  // namespace

std::string FlattenDeepNesting(std::string_view html, std::size_t maxDepth) {
  std::string out;
  out.reserve(html.size());
  std::size_t depth = 0;
  std::size_t i = 0;
  while (i < html.size()) {
    const std::size_t open = html.find('<', i);
    if (open == std::string_view::npos) {
      out.append(html.substr(i));
      break;
    }
    out.append(html.substr(i, open - i));
    if (html.substr(open, 4) == "<!--") {
      const std::size_t close = html.find("-->", open + 4);
      const std::size_t end = close == std::string_view::npos ? html.size() : close + 3;
      out.append(html.substr(open, end - open));
      i = end;
      continue;
    }
    const bool closing = open + 1 < html.size() && html[open + 1] == '/';
    std::size_t nameAt = open + (closing ? 2 : 1);
    std::size_t nameEnd = nameAt;
    while (nameEnd < html.size() && (std::isalnum(static_cast<unsigned char>(html[nameEnd])) ||
                                     html[nameEnd] == '-' || html[nameEnd] == ':'))
      ++nameEnd;
    if (nameEnd == nameAt || !std::isalpha(static_cast<unsigned char>(html[nameAt]))) {
      out.push_back('<');  // not a tag: a lone "<" in the text
      i = open + 1;
      continue;
    }
    const std::string_view name = html.substr(nameAt, nameEnd - nameAt);
    std::size_t end = tagEnd(html, open);
    if (!closing && nameIs(name, {"script", "style", "textarea", "title", "xmp"})) {
      // Their content is not markup: kept whole with its end tag, whatever the depth.
      std::size_t close = end;
      for (;;) {
        close = html.find("</", close);
        if (close == std::string_view::npos ||
            ::strncasecmp(html.data() + close + 2, name.data(),
                          std::min(name.size(), html.size() - close - 2)) == 0)
          break;
        close += 2;
      }
      end = close == std::string_view::npos ? html.size() : tagEnd(html, close);
      out.append(html.substr(open, end - open));
      i = end;
      continue;
    }
    const bool selfClosing = end >= 2 && html[end - 2] == '/';
    const bool nests = !nestsNot(name) && !selfClosing;
    bool keep = true;
    if (nests && closing) {
      keep = depth <= maxDepth;
      if (depth > 0) --depth;
    } else if (nests) {
      ++depth;
      keep = depth <= maxDepth;
    }
    if (keep)
      out.append(html.substr(open, end - open));
    else
      out.push_back(' ');  // a dropped tag still parts the words on either side
    i = end;
  }
  return out;
}

PageText ExtractHtml(std::string_view source) {
  // The parser's time and memory grow with the square of the nesting depth; no reader's page
  // nests this deep, a hostile one nests a hundred thousand levels.
  const std::string html = FlattenDeepNesting(source, kMaxHtmlDepth);
  GumboOutput *output =
      gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  PageText page;
  if (const GumboNode *title = findFirst(output->root, GUMBO_TAG_TITLE))
    page.title = textUnder(title);
  if (page.title.empty())
    if (const GumboNode *h1 = findFirst(output->root, GUMBO_TAG_H1)) page.title = textUnder(h1);
  page.description = metaDescription(output->root);
  page.text = textUnder(output->root);
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return page;
}

}  // namespace trawlix::searchd
