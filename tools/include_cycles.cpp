// include_cycles <source root> <folder>...
//
// Reports units of the source tree that include each other in a cycle. A unit is a .h and the
// .cpp of the same stem in the same folder (either alone is a unit too); unit A depends on
// unit B when A.h or A.cpp has #include "X.h" and X.h belongs to B. Only quoted includes that
// name a file of the scanned folders count: a file in the includer's own folder first (as the
// compiler looks), else any scanned file of that name. A name that two folders share and the
// includer's folder does not hold leads to both; such a link is marked in a cycle it closes.
//
// Prints every cycle as "a -> b -> a" with the includes that make it and exits 1; exits 0
// with a one-line summary when there is none, 2 on bad arguments. Plain C++, no Qt, so it
// builds before anything else and runs in a fraction of a second.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <queue>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TSourceFile {
  std::string Path;  // relative to the root, with '/'
  int Unit = -1;
};

struct TInclude {
  int From = -1;  // file index
  int Line = 0;
  std::string Text;  // as written between the quotes
  int To = -1;       // file index
  bool Ambiguous = false;
};

struct TTree {
  std::vector<TSourceFile> Files;
  std::vector<std::string> Units;  // "folder/stem", sorted
  std::vector<TInclude> Includes;  // those that reach another unit
};

bool IsSource(const fs::path& p) { return p.extension() == ".h" || p.extension() == ".cpp"; }

std::string UnitName(const std::string& path) {
  const size_t dot = path.rfind('.');
  return path.substr(0, dot);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string FileNameOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The quoted includes of a file with their line numbers. Comments are skipped, so an include
// that was commented out does not count; string literals are stepped over so a "/*" inside
// one does not start a comment.
std::vector<std::pair<int, std::string>> QuotedIncludes(std::istream& in) {
  std::vector<std::pair<int, std::string>> out;
  bool inComment = false;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::string code;
    for (size_t i = 0; i < line.size(); ++i) {
      if (inComment) {
        if (line.compare(i, 2, "*/") == 0) {
          inComment = false;
          ++i;
        }
        continue;
      }
      if (line.compare(i, 2, "//") == 0) break;
      if (line.compare(i, 2, "/*") == 0) {
        inComment = true;
        ++i;
        code += ' ';
        continue;
      }
      if (line[i] == '"' || line[i] == '\'') {
        const char quote = line[i];
        size_t j = i + 1;
        while (j < line.size() && line[j] != quote) j += line[j] == '\\' ? 2 : 1;
        code.append(line, i, std::min(j, line.size() - 1) - i + 1);
        i = j;
        continue;
      }
      code += line[i];
    }
    std::string_view s = code;
    auto skipBlanks = [&s] {
      while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    };
    skipBlanks();
    if (s.empty() || s.front() != '#') continue;
    s.remove_prefix(1);
    skipBlanks();
    if (s.substr(0, 7) != "include") continue;
    s.remove_prefix(7);
    skipBlanks();
    if (s.empty() || s.front() != '"') continue;
    s.remove_prefix(1);
    const size_t end = s.find('"');
    if (end == std::string_view::npos || end == 0) continue;
    out.emplace_back(number, std::string(s.substr(0, end)));
  }
  return out;
}

// Scans the folders; throws std::runtime_error for a folder that is not there.
TTree Scan(const fs::path& root, const std::vector<std::string>& folders) {
  TTree tree;
  std::set<std::string> paths;
  for (const auto& folder : folders) {
    const fs::path dir = root / folder;
    if (!fs::is_directory(dir)) throw std::runtime_error("not a folder: " + dir.string());
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
      if (it->is_directory() && it->path().filename().string().front() == '.') {
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file() && IsSource(it->path()))
        paths.insert(it->path().lexically_relative(root).generic_string());
    }
  }

  std::map<std::string, int> fileIndex;
  std::map<std::string, std::vector<int>> byName;
  std::set<std::string> units;
  for (const auto& p : paths) {
    fileIndex[p] = static_cast<int>(tree.Files.size());
    byName[FileNameOf(p)].push_back(static_cast<int>(tree.Files.size()));
    tree.Files.push_back({p, -1});
    units.insert(UnitName(p));
  }
  tree.Units.assign(units.begin(), units.end());
  for (auto& f : tree.Files)
    f.Unit = static_cast<int>(std::lower_bound(tree.Units.begin(), tree.Units.end(), UnitName(f.Path)) -
                              tree.Units.begin());

  for (int from = 0; from < static_cast<int>(tree.Files.size()); ++from) {
    const std::string& path = tree.Files[from].Path;
    std::ifstream in(root / path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + (root / path).string());
    for (auto& [line, text] : QuotedIncludes(in)) {
      std::vector<int> targets;
      const std::string beside = (fs::path(FolderOf(path)) / text).lexically_normal().generic_string();
      if (auto it = fileIndex.find(beside); it != fileIndex.end()) {
        targets.push_back(it->second);
      } else if (auto named = byName.find(FileNameOf(text)); named != byName.end()) {
        // "sub/x.h" names only an x.h whose path ends so.
        for (int candidate : named->second) {
          const std::string& p = tree.Files[candidate].Path;
          if (p == text || (p.size() > text.size() && p.compare(p.size() - text.size(), text.size(), text) == 0 &&
                            p[p.size() - text.size() - 1] == '/'))
            targets.push_back(candidate);
        }
      }
      for (int to : targets)
        if (tree.Files[to].Unit != tree.Files[from].Unit)
          tree.Includes.push_back({from, line, text, to, targets.size() > 1});
    }
  }
  return tree;
}

// Tarjan's strongly connected components; only those of more than one unit are returned
// (a unit never depends on itself: its own .cpp including its .h is no edge).
std::vector<std::vector<int>> CycleGroups(const std::vector<std::vector<int>>& next) {
  const int n = static_cast<int>(next.size());
  std::vector<int> index(n, -1), low(n, 0);
  std::vector<bool> onStack(n, false);
  std::vector<int> stack;
  std::vector<std::vector<int>> groups;
  int counter = 0;
  // Iterative, so a long chain of includes cannot exhaust the call stack.
  struct TFrame {
    int Node;
    size_t Edge;
  };
  for (int start = 0; start < n; ++start) {
    if (index[start] != -1) continue;
    std::vector<TFrame> frames{{start, 0}};
    index[start] = low[start] = counter++;
    stack.push_back(start);
    onStack[start] = true;
    while (!frames.empty()) {
      TFrame& f = frames.back();
      if (f.Edge < next[f.Node].size()) {
        const int w = next[f.Node][f.Edge++];
        if (index[w] == -1) {
          index[w] = low[w] = counter++;
          stack.push_back(w);
          onStack[w] = true;
          frames.push_back({w, 0});
        } else if (onStack[w]) {
          low[f.Node] = std::min(low[f.Node], index[w]);
        }
        continue;
      }
      const int v = f.Node;
      frames.pop_back();
      if (!frames.empty()) low[frames.back().Node] = std::min(low[frames.back().Node], low[v]);
      if (low[v] != index[v]) continue;
      std::vector<int> group;
      int w;
      do {
        w = stack.back();
        stack.pop_back();
        onStack[w] = false;
        group.push_back(w);
      } while (w != v);
      if (group.size() > 1) {
        std::sort(group.begin(), group.end());
        groups.push_back(std::move(group));
      }
    }
  }
  std::sort(groups.begin(), groups.end());
  return groups;
}

// The shortest way from `start` back to itself inside its group (breadth first, neighbours in
// name order, so the answer is the same every run).
std::vector<int> ShortestCycle(int start, const std::vector<std::vector<int>>& next,
                               const std::vector<int>& group) {
  const std::set<int> members(group.begin(), group.end());
  std::map<int, int> parent;
  std::queue<int> todo;
  for (int w : next[start])
    if (members.count(w) && !parent.count(w)) {
      parent[w] = start;
      todo.push(w);
    }
  while (!todo.empty()) {
    const int v = todo.front();
    todo.pop();
    if (v == start) break;
    for (int w : next[v])
      if (members.count(w) && !parent.count(w)) {
        parent[w] = v;
        todo.push(w);
      }
  }
  std::vector<int> path{start};
  for (int v = parent.at(start); v != start; v = parent.at(v)) path.push_back(v);
  path.push_back(start);
  std::reverse(path.begin(), path.end());
  // The same cycle found from another of its units starts at its lowest unit.
  path.pop_back();
  std::rotate(path.begin(), std::min_element(path.begin(), path.end()), path.end());
  path.push_back(path.front());
  return path;
}

int Run(const std::vector<std::string>& args) {
  if (args.size() < 2) {
    std::cerr << "usage: include_cycles <source root> <folder>...\n";
    return 2;
  }
  const fs::path root = args[0];
  const std::vector<std::string> folders(args.begin() + 1, args.end());
  TTree tree;
  try {
    tree = Scan(root, folders);
  } catch (const std::exception& e) {
    std::cerr << "include_cycles: " << e.what() << "\n";
    return 2;
  }

  const int n = static_cast<int>(tree.Units.size());
  std::vector<std::vector<int>> next(n);
  // The first include (in file and line order) that makes each link, to show where it is.
  std::map<std::pair<int, int>, std::vector<const TInclude*>> why;
  for (const auto& inc : tree.Includes) {
    const int a = tree.Files[inc.From].Unit, b = tree.Files[inc.To].Unit;
    auto& reasons = why[{a, b}];
    if (reasons.empty()) next[a].push_back(b);
    reasons.push_back(&inc);
  }
  for (auto& list : next) std::sort(list.begin(), list.end());

  std::string scanned;
  for (const auto& f : folders) scanned += (scanned.empty() ? "" : ", ") + f;
  const auto groups = CycleGroups(next);
  if (groups.empty()) {
    std::cout << "include_cycles: no include cycle among " << n << " units (" << tree.Includes.size()
              << " includes between units) under " << scanned << "\n";
    return 0;
  }

  size_t cycles = 0;
  for (const auto& group : groups) {
    std::set<std::vector<int>> seen;
    for (int start : group) {
      const auto cycle = ShortestCycle(start, next, group);
      if (!seen.insert(cycle).second) continue;
      ++cycles;
      std::cout << "include cycle:";
      for (size_t i = 0; i < cycle.size(); ++i) std::cout << (i ? " -> " : " ") << tree.Units[cycle[i]];
      std::cout << "\n";
      for (size_t i = 0; i + 1 < cycle.size(); ++i) {
        const TInclude* inc = why.at({cycle[i], cycle[i + 1]}).front();
        std::cout << "  " << tree.Files[inc->From].Path << ":" << inc->Line << " includes \"" << inc->Text
                  << "\"";
        if (inc->Ambiguous) std::cout << " (ambiguous: taken as " << tree.Files[inc->To].Path << ")";
        std::cout << "\n";
      }
    }
  }
  std::cout << "include_cycles: " << cycles << " cycle(s) in " << groups.size() << " group(s) of units under "
            << scanned << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::cerr << "include_cycles: " << e.what() << "\n";
    return 2;
  }
}
