# The file tools' cost per frame on first runs against the number of
# frames, beside mmv and perl's rename, with 2 KB frames and with full
# frames. Called by run.sh as
#   gnuplot -e "dat='...'; out='...'" file_tools.gp
# with a data file of lines "KIND WHAT FRAMES MS_PER_FRAME" (KIND 2kb or
# full). Flat lines are the target: a cost per frame that does not grow
# with the folder.
series(k, w) = sprintf("< awk '$1 == \"%s\" && $2 == \"%s\"' '%s'", k, w, dat)
set terminal pngcairo size 1400,600 font 'sans,10'
set output out
set multiplot layout 1,2 title 'Milliseconds per frame on first runs (medians of one run)'
set grid
set xlabel 'frames in the folder (and copied or renamed)'
set ylabel 'ms per frame'
set logscale y 10
set key top left
tools = "dupeseq bumpseq dummyseq nameseq mmv_copy mmv_copy_gaps mmv_move perl_rename"
set title '2 KB frames'
plot for [w in tools] series('2kb', w) using 3:4 with linespoints linewidth 2 title w noenhanced
set title 'full frames (640 x 480, 24 bits)'
plot for [w in tools] series('full', w) using 3:4 with linespoints linewidth 2 title w noenhanced
unset multiplot
