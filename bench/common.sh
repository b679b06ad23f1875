# Shared by bench.sh and bench_dialog.sh; sourced from the repository root.
#   bench_build TARGET...   installs what is missing, configures build-bench
#                           (Release) and builds the targets
#   bench_backup PROFILE... makes sure build-bench/data/PROFILE.ab exists and
#                           comes from the current generator, making the
#                           missing ones side by side; the zeros profile's
#                           big file has the size in $bench_zeros_size when
#                           that is set (make_bench_backup --zeros-size), 9 GiB
#                           when not

bench_dir=build-bench
bench_zeros_size=${bench_zeros_size:-}

bench_build() {
    scripts/setup.sh
    cmake -S . -B "$bench_dir" -DCMAKE_BUILD_TYPE=Release -DDRAVIK_BUILD_TESTS=OFF \
        -DDRAVIK_BUILD_BENCH=ON >/dev/null
    cmake --build "$bench_dir" -j"$(nproc)" --target "$@" >/dev/null
}

bench_backup_path() {
    echo "$bench_dir/data/$1.ab"
}

bench_backup() {
    local generator="$bench_dir/bench/make_bench_backup"
    local version
    version=$("$generator" --version)
    mkdir -p "$bench_dir/data"
    local pids=() profile backup stamp options
    for profile in "$@"; do
        backup=$(bench_backup_path "$profile")
        # The stamp names what made the backup: the generator's version and
        # the options that change its bytes.
        options=()
        if [ "$profile" = zeros ] && [ -n "$bench_zeros_size" ]; then
            options=(--zeros-size "$bench_zeros_size")
        fi
        stamp="$version${options[*]:+ ${options[*]}}"
        if [ -f "$backup" ] && [ "$(cat "$backup.version" 2>/dev/null)" = "$stamp" ]; then
            continue
        fi
        echo "Generating $backup ..."
        rm -f "$backup" "$backup.version"
        (
            "$generator" --profile "$profile" "${options[@]}" --out "$backup" &&
                echo "$stamp" >"$backup.version"
        ) &
        pids+=($!)
        # No more generators at once than there are cores.
        if [ ${#pids[@]} -ge "$(nproc)" ]; then
            wait "${pids[0]}"
            pids=("${pids[@]:1}")
        fi
    done
    local pid
    for pid in "${pids[@]}"; do
        wait "$pid"
    done
}
