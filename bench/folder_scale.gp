# Cost per frame against the size of the folder: the tools beside the shell
# loops of cp and mv. Called by run.sh as
#   gnuplot -e "dat='...'; out='...'" folder_scale.gp
# with a data file of lines "WHAT SIZE MS_PER_FRAME".
# One series: the lines of that name, so that its points are joined.
series(w) = sprintf("< awk '$1 == \"%s\"' '%s'", w, dat)
set terminal pngcairo size 1400,600 font 'sans,10'
set output out
set multiplot layout 1,2 title 'Milliseconds per frame as the folder grows (medians of one run)'
set grid
set xlabel 'files in the folder'
set ylabel 'ms per frame'
set yrange [0:*]
set key top left
set title 'N frames copied or renamed in a folder of N'
plot for [w in "dupeseq bumpseq dummyseq cp_loop nameseq mv_loop"] \
  series(w) using 2:3 with linespoints linewidth 2 title w noenhanced
set title 'UNPADSEQ: 999 frames in a folder of N files'
plot for [w in "unpadseq unpad_mv_loop"] \
  series(w) using 2:3 with linespoints linewidth 2 title w noenhanced
unset multiplot
