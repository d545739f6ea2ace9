# The benchmark table as a picture: one bar per measure, how many times as
# fast (or as small) we are, and the target as a mark where there is one.
# Called by run.sh as: gnuplot -e "csv='...'; out='...'" ratios.gp
set datafile separator ','
set terminal pngcairo size 1500,850 font 'sans,10'
set output out
set title 'Ours against the tools people would use instead (theirs / ours, medians of one run)'
set logscale y 10
set yrange [0.1:*]
set ylabel 'times as fast / as small (log scale)'
set grid ytics
set style fill solid 0.6 border -1
set boxwidth 0.6
set xtics rotate by -40 left noenhanced
set bmargin 16
set rmargin 24
set key outside right top
set arrow from graph 0, first 1 to graph 1, first 1 nohead dashtype 2 linecolor rgb '#888888'
# Green where the target is met, red where not, blue where there is none.
colour(verdict) = verdict eq 'met' ? 0x50a050 : (verdict eq 'NOT met' ? 0xc05050 : 0x4878a8)
plot csv every ::1 using 0:5:(colour(strcol(7))):xtic(1) with boxes linecolor rgb variable title 'ratio', \
     '' every ::1 using 0:6 with points pointtype 9 pointsize 2 linecolor rgb '#202020' title 'target (at least)'
