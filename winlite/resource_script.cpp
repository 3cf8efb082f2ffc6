// The DIALOG resources of a resource script, read the way the resource
// compiler reads them: NAME DIALOG x, y, cx, cy, the optional STYLE,
// CAPTION and FONT statements, and the controls between BEGIN and END.
#include "winlite/winlite_control.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>

namespace winlite {
namespace {

constexpr uint32_t kChild = 0x40000000;
constexpr uint32_t kVisible = 0x10000000;
constexpr uint32_t kGroup = 0x00020000;
constexpr uint32_t kTabStop = 0x00010000;
constexpr uint32_t kBorder = 0x00800000;

// Style names a script may use, with their Win32 values.
const std::map<std::string, uint32_t, std::less<>> kStyleNames = {
    {"WS_POPUP", 0x80000000},
    {"WS_CHILD", kChild},
    {"WS_VISIBLE", kVisible},
    {"WS_DISABLED", 0x08000000},
    {"WS_CAPTION", 0x00C00000},
    {"WS_BORDER", kBorder},
    {"WS_SYSMENU", 0x00080000},
    {"WS_VSCROLL", 0x00200000},
    {"WS_HSCROLL", 0x00100000},
    {"WS_GROUP", kGroup},
    {"WS_TABSTOP", kTabStop},
    {"DS_MODALFRAME", 0x0080},
    {"DS_SETFONT", 0x0040},
    {"DS_3DLOOK", 0x0004},
    {"BS_PUSHBUTTON", 0x0},
    {"BS_DEFPUSHBUTTON", 0x1},
    {"BS_CHECKBOX", 0x2},
    {"BS_AUTOCHECKBOX", 0x3},
    {"BS_GROUPBOX", 0x7},
    {"ES_LEFT", 0x0},
    {"ES_AUTOHSCROLL", 0x0080},
    {"ES_READONLY", 0x0800},
    {"SS_LEFT", 0x0},
    {"SS_CENTER", 0x1},
    {"SS_RIGHT", 0x2},
    {"SS_NOPREFIX", 0x80},
    {"LBS_NOTIFY", 0x0001},
    {"LBS_SORT", 0x0002},
    {"LBS_OWNERDRAWFIXED", 0x0010},
    {"LBS_HASSTRINGS", 0x0040},
    {"LBS_EXTENDEDSEL", 0x0800},
    {"LBS_DISABLENOSCROLL", 0x1000},
    {"CBS_DROPDOWN", 0x0002},
    {"CBS_DROPDOWNLIST", 0x0003},
    {"CBS_OWNERDRAWFIXED", 0x0010},
    {"CBS_AUTOHSCROLL", 0x0040},
    {"CBS_SORT", 0x0100},
    {"CBS_HASSTRINGS", 0x0200},
};

// Control statements: class, the style every such control has, and
// whether the statement starts with a text.
struct Statement {
  std::string_view word;
  std::string_view kind;
  uint32_t style;
  bool has_text;
};
constexpr Statement kStatements[] = {
    {"LTEXT", "static", kChild | kVisible | kGroup | 0x0, true},
    {"CTEXT", "static", kChild | kVisible | kGroup | 0x1, true},
    {"RTEXT", "static", kChild | kVisible | kGroup | 0x2, true},
    {"PUSHBUTTON", "button", kChild | kVisible | kTabStop | 0x0, true},
    {"DEFPUSHBUTTON", "button", kChild | kVisible | kTabStop | 0x1, true},
    {"CHECKBOX", "button", kChild | kVisible | kTabStop | 0x2, true},
    {"AUTOCHECKBOX", "button", kChild | kVisible | kTabStop | 0x3, true},
    {"GROUPBOX", "button", kChild | kVisible | 0x7, true},
    {"EDITTEXT", "edit", kChild | kVisible | kTabStop | kBorder, false},
    {"LISTBOX", "listbox", kChild | kVisible | kBorder | 0x1, false},
    {"COMBOBOX", "combobox", kChild | kVisible, false},
};

std::map<std::string, DialogTemplate> g_dialogs; // by upper-case name

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

struct Token {
  enum Kind { End, Word, Number, String, Comma, Bar, Open, Close } kind = End;
  std::string text;
  long value = 0;
  int line = 0;
};

class Reader {
public:
  Reader(std::string text, std::string file, std::map<std::string, long>& defines)
      : text_(std::move(text)), file_(std::move(file)), defines_(defines) {
    advance();
  }

  const Token& peek() const { return token_; }
  Token take() {
    Token t = token_;
    advance();
    return t;
  }
  bool fail(const std::string& reason) {
    if (error_.empty())
      error_ = file_ + ":" + std::to_string(token_.line) + ": " + reason;
    return false;
  }
  const std::string& error() const { return error_; }
  const std::vector<std::string>& includes() const { return includes_; }

  bool expect(Token::Kind kind, const char* what) {
    if (token_.kind != kind)
      return fail(std::string("expected ") + what);
    advance();
    return true;
  }

  // number | define | -number
  bool number(long& out) {
    if (token_.kind == Token::Number) {
      out = take().value;
      return true;
    }
    if (token_.kind == Token::Word) {
      auto it = defines_.find(token_.text);
      if (it == defines_.end())
        return fail("unknown name " + token_.text);
      take();
      out = it->second;
      return true;
    }
    return fail("expected a number");
  }

  // term ('|' term)*, term = [NOT] (style name | number | define)
  bool style(uint32_t& set, uint32_t& cleared) {
    for (;;) {
      bool negate = false;
      if (token_.kind == Token::Word && token_.text == "NOT") {
        negate = true;
        take();
      }
      uint32_t value = 0;
      if (token_.kind == Token::Word && kStyleNames.count(token_.text)) {
        value = kStyleNames.find(token_.text)->second;
        take();
      } else {
        long n = 0;
        if (!number(n))
          return false;
        value = static_cast<uint32_t>(n);
      }
      (negate ? cleared : set) |= value;
      if (token_.kind != Token::Bar)
        return true;
      take();
    }
  }

private:
  void advance() {
    skip_space();
    token_ = Token{};
    token_.line = line_;
    if (pos_ >= text_.size())
      return;
    char c = text_[pos_];
    if (c == ',' || c == '|' || c == '{' || c == '}') {
      ++pos_;
      token_.kind = c == ','   ? Token::Comma
                    : c == '|' ? Token::Bar
                    : c == '{' ? Token::Open
                               : Token::Close;
      return;
    }
    if (c == '"') {
      token_.kind = Token::String;
      ++pos_;
      for (;;) {
        if (pos_ >= text_.size() || text_[pos_] == '\n') {
          token_.kind = Token::End;
          fail("unterminated string");
          return;
        }
        char s = text_[pos_++];
        if (s == '"') {
          if (pos_ < text_.size() && text_[pos_] == '"') {
            token_.text += '"';
            ++pos_;
            continue;
          }
          return;
        }
        token_.text += s;
      }
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') {
      size_t start = pos_;
      char* end = nullptr;
      token_.value = std::strtol(text_.c_str() + pos_, &end, 0);
      pos_ = static_cast<size_t>(end - text_.c_str());
      if (pos_ == start) {
        ++pos_;
        fail("stray '-'");
      }
      token_.kind = Token::Number;
      return;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t start = pos_;
      while (pos_ < text_.size() &&
             (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
        ++pos_;
      token_.kind = Token::Word;
      token_.text = text_.substr(start, pos_ - start);
      return;
    }
    ++pos_;
    fail(std::string("unexpected character '") + c + "'");
  }

  void skip_space() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
        at_line_start_ = true;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else if (c == '#' && at_line_start_) {
        size_t end = text_.find('\n', pos_);
        directive(text_.substr(pos_, end == std::string::npos ? std::string::npos : end - pos_));
        pos_ = end == std::string::npos ? text_.size() : end;
      } else if (text_.compare(pos_, 2, "//") == 0) {
        size_t end = text_.find('\n', pos_);
        pos_ = end == std::string::npos ? text_.size() : end;
      } else if (text_.compare(pos_, 2, "/*") == 0) {
        size_t end = text_.find("*/", pos_ + 2);
        for (size_t i = pos_; i < text_.size() && i < end; ++i)
          line_ += text_[i] == '\n';
        pos_ = end == std::string::npos ? text_.size() : end + 2;
      } else {
        at_line_start_ = false;
        return;
      }
    }
  }

  // #include "file" is read for its #defines; other directives are skipped.
  void directive(const std::string& line) {
    std::istringstream in(line);
    std::string word, arg;
    in >> word >> arg;
    if (word == "#include" && arg.size() > 2 && arg.front() == '"' && arg.back() == '"') {
      includes_.push_back(arg.substr(1, arg.size() - 2));
    } else if (word == "#define") {
      std::string value;
      in >> value;
      char* end = nullptr;
      long n = std::strtol(value.c_str(), &end, 0);
      if (!value.empty() && *end == '\0')
        defines_[arg] = n;
    }
  }

  std::string text_;
  std::string file_;
  std::map<std::string, long>& defines_;
  size_t pos_ = 0;
  int line_ = 1;
  bool at_line_start_ = true;
  Token token_;
  std::string error_;
  std::vector<std::string> includes_;
};

bool read_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

std::string directory_of(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool read_control(Reader& r, const Statement& st, ControlTemplate& c) {
  c.kind = std::string(st.kind);
  uint32_t set = st.style, cleared = 0;
  if (st.has_text) {
    if (r.peek().kind != Token::String)
      return r.fail("expected the control's text");
    c.text = r.take().text;
    if (!r.expect(Token::Comma, "','"))
      return false;
  }
  long v[5];
  for (int i = 0; i < 5; ++i) {
    if (!r.number(v[i]))
      return false;
    if (i < 4 && !r.expect(Token::Comma, "','"))
      return false;
  }
  c.id = static_cast<int>(v[0]);
  c.x = static_cast<int>(v[1]), c.y = static_cast<int>(v[2]);
  c.cx = static_cast<int>(v[3]), c.cy = static_cast<int>(v[4]);
  if (r.peek().kind == Token::Comma) {
    r.take();
    if (!r.style(set, cleared))
      return false;
  }
  c.style = set & ~cleared;
  return true;
}

// CONTROL "text", id, "class", style, x, y, cx, cy
bool read_generic_control(Reader& r, ControlTemplate& c) {
  if (r.peek().kind != Token::String)
    return r.fail("expected the control's text");
  c.text = r.take().text;
  long id = 0;
  if (!r.expect(Token::Comma, "','") || !r.number(id) || !r.expect(Token::Comma, "','"))
    return false;
  c.id = static_cast<int>(id);
  if (r.peek().kind != Token::String)
    return r.fail("expected the control's class");
  std::string cls = upper(r.take().text);
  static const std::map<std::string, std::string> kClasses = {{"BUTTON", "button"},
                                                              {"EDIT", "edit"},
                                                              {"STATIC", "static"},
                                                              {"LISTBOX", "listbox"},
                                                              {"COMBOBOX", "combobox"}};
  auto it = kClasses.find(cls);
  if (it == kClasses.end())
    return r.fail("unknown control class " + cls);
  c.kind = it->second;
  uint32_t set = kChild | kVisible, cleared = 0;
  if (!r.expect(Token::Comma, "','") || !r.style(set, cleared))
    return false;
  long v[4];
  for (int i = 0; i < 4; ++i)
    if (!r.expect(Token::Comma, "','") || !r.number(v[i]))
      return false;
  c.x = static_cast<int>(v[0]), c.y = static_cast<int>(v[1]);
  c.cx = static_cast<int>(v[2]), c.cy = static_cast<int>(v[3]);
  c.style = set & ~cleared;
  return true;
}

bool read_dialog(Reader& r, DialogTemplate& d) {
  long v[4];
  for (int i = 0; i < 4; ++i) {
    if (!r.number(v[i]))
      return false;
    if (i < 3 && !r.expect(Token::Comma, "','"))
      return false;
  }
  d.x = static_cast<int>(v[0]), d.y = static_cast<int>(v[1]);
  d.cx = static_cast<int>(v[2]), d.cy = static_cast<int>(v[3]);
  for (;;) {
    const Token& t = r.peek();
    if (t.kind == Token::Word && (t.text == "STYLE" || t.text == "EXSTYLE")) {
      r.take();
      uint32_t set = 0, cleared = 0;
      if (!r.style(set, cleared))
        return false;
    } else if (t.kind == Token::Word && t.text == "CAPTION") {
      r.take();
      if (r.peek().kind != Token::String)
        return r.fail("expected the caption");
      d.caption = r.take().text;
    } else if (t.kind == Token::Word && t.text == "FONT") {
      r.take();
      long size = 0;
      if (!r.number(size) || !r.expect(Token::Comma, "','"))
        return false;
      if (r.peek().kind != Token::String)
        return r.fail("expected the font name");
      d.font_size = static_cast<int>(size);
      d.font = r.take().text;
    } else {
      break;
    }
  }
  const Token& open = r.peek();
  if (!(open.kind == Token::Open || (open.kind == Token::Word && open.text == "BEGIN")))
    return r.fail("expected BEGIN");
  r.take();
  for (;;) {
    Token t = r.take();
    if (t.kind == Token::Close || (t.kind == Token::Word && t.text == "END"))
      return true;
    if (t.kind != Token::Word)
      return r.fail("expected a control statement");
    ControlTemplate c;
    if (t.text == "CONTROL") {
      if (!read_generic_control(r, c))
        return false;
    } else {
      const Statement* st = nullptr;
      for (const Statement& s : kStatements)
        if (s.word == t.text)
          st = &s;
      if (!st)
        return r.fail("unknown control statement " + t.text);
      if (!read_control(r, *st, c))
        return false;
    }
    d.controls.push_back(std::move(c));
  }
}

} // namespace

bool is_check_box(const ControlTemplate& control) {
  uint32_t type = control.style & 0xF;
  return control.kind == "button" && (type == 0x2 || type == 0x3 || type == 0x5 || type == 0x6);
}

bool is_visible(const ControlTemplate& control) { return (control.style & kVisible) != 0; }

bool load_resource_script(const std::string& path, std::string* error) {
  std::string text;
  if (!read_file(path, text)) {
    if (error)
      *error = path + ": cannot be read";
    return false;
  }
  // The ids <windows.h> gives every script.
  std::map<std::string, long> defines = {{"IDOK", 1}, {"IDCANCEL", 2}};
  // The headers come first, so read the script once for its includes.
  {
    Reader scan(text, path, defines);
    while (scan.peek().kind != Token::End)
      scan.take();
    for (const std::string& header : scan.includes()) {
      std::string header_text;
      if (!read_file(directory_of(path) + header, header_text)) {
        if (error)
          *error = path + ": cannot read " + header;
        return false;
      }
      Reader h(header_text, header, defines);
      while (h.peek().kind != Token::End)
        h.take();
    }
  }
  std::map<std::string, DialogTemplate> dialogs;
  Reader r(text, path, defines);
  while (r.peek().kind != Token::End && r.error().empty()) {
    Token name = r.take();
    if (name.kind != Token::Word && name.kind != Token::String) {
      r.fail("expected a resource name");
      break;
    }
    Token type = r.take();
    if (type.kind != Token::Word || (type.text != "DIALOG" && type.text != "DIALOGEX")) {
      r.fail("only DIALOG resources are understood");
      break;
    }
    DialogTemplate d;
    d.name = name.text;
    if (!read_dialog(r, d))
      break;
    dialogs[upper(d.name)] = std::move(d);
  }
  if (!r.error().empty()) {
    if (error)
      *error = r.error();
    return false;
  }
  g_dialogs = std::move(dialogs);
  return true;
}

const DialogTemplate* find_dialog_template(const std::string& name) {
  auto it = g_dialogs.find(upper(name));
  return it == g_dialogs.end() ? nullptr : &it->second;
}

} // namespace winlite
