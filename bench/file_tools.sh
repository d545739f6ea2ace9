# Sourced by run.sh (it uses run.sh's rounds, row, step and the folders):
# the file tools on first runs, beside the one-process tools a user who
# knows them would pick: `mmv -c` for the copying tools (DUPESEQ, BUMPSEQ,
# DUMMYSEQ), `mmv` and perl's `rename` for NAMESEQ. With 2 KB frames, where
# the cost of each frame is all there is, and with full 640 x 480 frames.
#
# First runs: every run gets a folder made new for it (hard links to the
# generated frames), so every name it makes was never used in that folder.
# A second run in the same folder is much faster, because the kernel
# remembers which spellings it found missing there; a user renders, copies
# and renames new names.
#
# Targets: at most 1.5 times the one-process tool's time at every size
# (ratio 0.67), and flat: the tool's ms per frame at the largest size
# within 1.1 times that at the smallest (ratio 0.91). DUMMYSEQ fills every
# second frame, so it is set beside `mmv -c` copying as many frames.
file_sizes=${file_sizes:-"500 2000 6000 9999"}
ft=$work/filetools
mkdir -p "$ft"
ft_dat=$results/file_tools.dat
echo "# kind what frames ms_per_frame" > "$ft_dat"

# The 2 KB frames (26 x 26, 24 bits) are generated; the full frames are
# links to the 1,000 generated ones in turn.
largest=0
for n in $file_sizes; do [ "$n" -gt "$largest" ] && largest=$n; done
mkdir -p "$ft/src-2kb" "$ft/src-full"
"$bin/framegen" --dir "$ft/src-2kb" --prefix ABCD --first 1 --count "$largest" --width 26 --height 26 > /dev/null
"$bin/framegen" --dir "$ft/src-2kb" --black --width 26 --height 26 --name BLACK.TGA > /dev/null
perl -e 'my ($dir, $src, $last) = @ARGV;
         for my $i (1 .. $last) {
           link(sprintf("%s/ABCD%04d.TGA", $src, $i % 1000), sprintf("%s/ABCD%04d.TGA", $dir, $i))
             or die "link $i: $!\n";
         }' "$ft/src-full" "$work/seq1000" "$largest"
"$bin/framegen" --dir "$ft/src-full" --black --name BLACK.TGA > /dev/null

# master KIND N: the folders the runs start from, made once. copyN: ABCD
# 1..N and BLACK.TGA. gapsN: WXYZ at every odd number up to N, ABCD at
# every even one (what mmv copies into the gaps) and BLACK.TGA.
make_masters() {
  local kind=$1 n=$2 src=$ft/src-$1
  local copy=$ft/$kind/copy$n gaps=$ft/$kind/gaps$n
  mkdir -p "$copy" "$gaps"
  perl -e 'my ($src, $copy, $gaps, $n) = @ARGV;
           for my $i (1 .. $n) {
             my $name = sprintf("%04d.TGA", $i);
             link("$src/ABCD$name", "$copy/ABCD$name") or die "link: $!\n";
             link("$src/ABCD$name", ($i % 2 ? "$gaps/WXYZ$name" : "$gaps/ABCD$name")) or die "link: $!\n";
           }' "$src" "$copy" "$gaps" "$n"
  ln "$src/BLACK.TGA" "$copy/"
  ln "$src/BLACK.TGA" "$gaps/"
}

# fresh.sh MASTER: the previous run's folder goes and a new one, linked to
# MASTER, takes its place at $ft/run.
cat > "$ft/fresh.sh" <<'EOF_SH'
rm -rf "$2/run" && mkdir "$2/run" && cd "$1" && ln -- * "$2/run/"
EOF_SH
fresh() { echo "sh $ft/fresh.sh $1 $ft"; }

# check_run MASTER COMMAND PATTERN COUNT: one run, judged by the folder.
check_run() {
  sh "$ft/fresh.sh" "$1" "$ft"
  (cd "$ft/run" && sh -c "$2")
  local made
  made=$(find "$ft/run" -name "$3" | wc -l)
  [ "$made" -eq "$4" ] || { echo "run.sh: '$2' left $made files $3, not $4" >&2; exit 1; }
}

# A run's peak memory at the largest size: the tool and the interpreter(s)
# it starts, the high-water marks of the processes alive at one time added
# up, sampled as often as /proc can be read (every few
# milliseconds: a frame's interpreter is caught now and then, a resident
# one throughout). Against 16 MiB.
tree_peak_kb() {  # DIR COMMAND
  /usr/bin/python3 - "$1" "$2" <<'EOF_PY'
import os, subprocess, sys, time
folder, command = sys.argv[1:3]
child = subprocess.Popen(["sh", "-c", "exec " + command], cwd=folder)
def tree(root):
    kids = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            continue
        kids.setdefault(ppid, []).append(int(pid))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(kids.get(pid, []))
    return found
def hwm(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0
peak = 0
while child.poll() is None:
    peak = max(peak, sum(hwm(p) for p in tree(child.pid)))
if child.returncode != 0:
    sys.exit(f"run.sh: '{command}' ended with {child.returncode}")
print(peak)
EOF_PY
}

for kind in 2kb full; do
  for n in $file_sizes; do
    echo "   $kind frames, $n in a folder: making it and checking each tool once ($(elapsed))"
    make_masters "$kind" "$n"
    copy=$ft/$kind/copy$n gaps=$ft/$kind/gaps$n
    printf 'ABCD\nWXYZ\n1\n%s\n' "$n" > "$ft/dupe$n.answers"
    printf 'ABCD\nWXYZ\n1\n%s\n1\n' "$n" > "$ft/bump$n.answers"
    printf 'WXYZ\n1\n%s\n' "$n" > "$ft/dummy$n.answers"
    dupeseq_cmd="$bin/dupeseq < $ft/dupe$n.answers > /dev/null"
    bumpseq_cmd="$bin/bumpseq < $ft/bump$n.answers > /dev/null"
    # DUMMYSEQ copies the template to every number of the range; COPY
    # refuses the frames that are there ("File already exists" on stderr).
    dummyseq_cmd="$bin/dummyseq < $ft/dummy$n.answers > /dev/null 2>&1"
    nameseq_cmd="$bin/nameseq < $ft/dupe$n.answers > /dev/null"
    mmv_copy_cmd="mmv -c 'ABCD*.TGA' 'WXYZ#1.TGA'"
    mmv_move_cmd="mmv 'ABCD*.TGA' 'WXYZ#1.TGA'"
    rename_cmd="rename 's/^ABCD/WXYZ/' ABCD*.TGA"
    check_run "$copy" "$dupeseq_cmd" 'WXYZ*.TGA' "$n"
    check_run "$copy" "$bumpseq_cmd" 'WXYZ*.TGA' "$n"
    check_run "$copy" "$mmv_copy_cmd" 'WXYZ*.TGA' "$n"
    check_run "$copy" "$nameseq_cmd" 'ABCD*.TGA' 0
    check_run "$copy" "$mmv_move_cmd" 'ABCD*.TGA' 0
    check_run "$copy" "$rename_cmd" 'ABCD*.TGA' 0
    check_run "$gaps" "$dummyseq_cmd" 'WXYZ*.TGA' "$n"
    check_run "$gaps" "$mmv_copy_cmd" 'WXYZ*.TGA' "$n"
    # One run for the large folders, in one round (as if the second round
    # had measured the same): a copying run of 9,999 full frames writes
    # 9 GB, and a run of the whole bench must stay within a quarter of an
    # hour.
    if [ "$n" -ge 6000 ]; then r=$(runs 1) one_round=1; else r=$(runs 2) one_round=; fi
    base=$ft/$kind$n
    ROUNDS=${one_round:+1} rounds "$base" "-r $r" \
      dupeseq "cd $ft/run && $dupeseq_cmd" "$(fresh "$copy")" \
      bumpseq "cd $ft/run && $bumpseq_cmd" "$(fresh "$copy")" \
      mmv_copy "cd $ft/run && $mmv_copy_cmd" "$(fresh "$copy")" \
      dummyseq "cd $ft/run && $dummyseq_cmd" "$(fresh "$gaps")" \
      mmv_copy_gaps "cd $ft/run && $mmv_copy_cmd" "$(fresh "$gaps")" \
      nameseq "cd $ft/run && $nameseq_cmd" "$(fresh "$copy")" \
      mmv_move "cd $ft/run && $mmv_move_cmd" "$(fresh "$copy")" \
      perl_rename "cd $ft/run && $rename_cmd" "$(fresh "$copy")"
    [ -z "$one_round" ] || cp "$base.1.csv" "$base.2.csv"
    label="$n frames of $kind (first run)"
    round_row "DUPESEQ $label vs mmv -c" "$base" dupeseq mmv_copy 0.67
    round_row "BUMPSEQ $label vs mmv -c" "$base" bumpseq mmv_copy 0.67
    round_row "DUMMYSEQ $((n / 2)) gaps of $label vs mmv -c" "$base" dummyseq mmv_copy_gaps 0.67
    round_row "NAMESEQ $label vs mmv" "$base" nameseq mmv_move 0.67
    round_row "NAMESEQ $label vs rename" "$base" nameseq perl_rename 0.67
    for what in dupeseq bumpseq mmv_copy nameseq mmv_move perl_rename; do
      echo "$kind $what $n $(per_frame "$base" "$what" "$n")" >> "$ft_dat"
    done
    for what in dummyseq mmv_copy_gaps; do
      echo "$kind $what $n $(per_frame "$base" "$what" $((n / 2)))" >> "$ft_dat"
    done
    if [ "$kind" = 2kb ] && [ "$n" = "$largest" ]; then
      echo "   peak memory of a DUPESEQ run and a NAMESEQ run over $n frames ($(elapsed))"
      sh "$ft/fresh.sh" "$copy" "$ft"
      dupe_kb=$(tree_peak_kb "$ft/run" "$dupeseq_cmd")
      sh "$ft/fresh.sh" "$copy" "$ft"
      name_kb=$(tree_peak_kb "$ft/run" "$nameseq_cmd")
      row "peak memory of a DUPESEQ run of $n frames (tool and interpreter) vs 16 MiB" "$dupe_kb" 16384 KiB \
        "$(ratio 16384 "$dupe_kb")" 1.0
      row "peak memory of a NAMESEQ run of $n frames (tool and interpreter) vs 16 MiB" "$name_kb" 16384 KiB \
        "$(ratio 16384 "$name_kb")" 1.0
    fi
    rm -rf "$ft/run" "$copy" "$gaps"
  done
  # Flat: ms per frame at the smallest size over that at the largest.
  smallest=${file_sizes%% *}
  for what in dupeseq bumpseq dummyseq nameseq; do
    small=$(awk -v k="$kind" -v w="$what" -v n="$smallest" '$1 == k && $2 == w && $3 == n { print $4 }' "$ft_dat")
    large=$(awk -v k="$kind" -v w="$what" -v n="$largest" '$1 == k && $2 == w && $3 == n { print $4 }' "$ft_dat")
    row "${what^^} flatness ($kind): ms per frame at $largest frames vs at $smallest" "$large" "$small" "ms/frame" \
      "$(ratio "$small" "$large")" 0.91
  done
  # The one-process tools' own flatness, as a yardstick: where theirs
  # falls too (full frames: gigabytes written, more than the kernel keeps
  # as dirty pages), the machine is what bends the curve.
  for what in mmv_copy mmv_move perl_rename; do
    small=$(awk -v k="$kind" -v w="$what" -v n="$smallest" '$1 == k && $2 == w && $3 == n { print $4 }' "$ft_dat")
    large=$(awk -v k="$kind" -v w="$what" -v n="$largest" '$1 == k && $2 == w && $3 == n { print $4 }' "$ft_dat")
    row "$what flatness ($kind, for comparison): ms per frame at $largest frames vs at $smallest" "$large" "$small" \
      "ms/frame" "$(ratio "$small" "$large")" -
  done
done
rm -rf "$ft/src-2kb" "$ft/src-full"

