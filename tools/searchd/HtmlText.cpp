#include "searchd/HtmlText.h"

#include "searchd/Text.h"

#include <gumbo.h>

#include <strings.h>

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

}  // namespace

PageText ExtractHtml(std::string_view html) {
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
