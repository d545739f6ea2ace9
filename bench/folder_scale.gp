# UNPADSEQ's cost per frame against the size of the folder, beside the
# shell loop of mv. Called by run.sh as
#   gnuplot -e "dat='...'; out='...'" folder_scale.gp
# with a data file of lines "WHAT SIZE MS_PER_FRAME".
# One series: the lines of that name, so that its points are joined.
series(w) = sprintf("< awk '$1 == \"%s\"' '%s'", w, dat)
set terminal pngcairo size 800,600 font 'sans,10'
set output out
set title 'UNPADSEQ: 999 frames in a folder of N files (ms per frame, medians of one run)'
set grid
set xlabel 'files in the folder'
set ylabel 'ms per frame'
set yrange [0:*]
set key top left
plot for [w in "unpadseq unpad_mv_loop"] \
  series(w) using 2:3 with linespoints linewidth 2 title w noenhanced
