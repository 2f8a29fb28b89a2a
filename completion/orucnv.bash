# bash completion for orucnv: the subcommands, their options, the contents tags of --tag and
# --tag-file, and file names where a file is expected. Needs bash only.

_orucnv_tags="VN CN CA ST AN WW SW AW CR GR MI CD UD"
_orucnv_preparation="--as-is --mono --rate --gain --normalize --no-dither --dry-run"

# The options of one subcommand.
_orucnv_options() {
    case $1 in
        convert)
            echo "-o --output --mode --pcm8 --code-type --class --tag --tag-file --jobs" \
                "--standard-header --quality -n --no-clobber -q --quiet -v --verbose --start" \
                "--duration --fade-in --fade-out --max-size -h --help $_orucnv_preparation"
            ;;
        inspect) echo "--json -q --quiet -h --help" ;;
        decode) echo "-o --output -n --no-clobber -q --quiet -h --help" ;;
        preview)
            echo "-o --output --pcm8 --quality --plot -n --no-clobber -q --quiet -h --help" \
                "$_orucnv_preparation"
            ;;
        serve) echo "--port --open -h --help" ;;
    esac
}

# File names (and folders) starting with $1.
_orucnv_files() {
    compopt -o filenames 2>/dev/null
    local IFS=$'\n'
    COMPREPLY+=($(compgen -f -- "$1"))
}

_orucnv() {
    COMPREPLY=()
    local cword=$COMP_CWORD
    local cur=${COMP_WORDS[cword]}
    local w1=${COMP_WORDS[cword - 1]:-} w2=${COMP_WORDS[cword - 2]:-} w3=${COMP_WORDS[cword - 3]:-}

    if ((cword == 1)); then
        COMPREPLY=($(compgen -W "convert inspect decode preview serve --help --version" -- "$cur"))
        return
    fi
    local command=${COMP_WORDS[1]}
    if [[ $command == help ]]; then
        ((cword == 2)) && COMPREPLY=($(compgen -W "convert inspect decode preview serve" -- "$cur"))
        return
    fi
    # After "--" every word is an input.
    local i
    for ((i = 2; i < cword; i++)); do
        if [[ ${COMP_WORDS[i]} == "--" ]]; then
            _orucnv_files "$cur"
            return
        fi
    done

    # bash splits words at '=': "--tag=ST" arrives as "--tag" "=" "ST", "ST=a" as "ST" "=" "a".
    # Find the option whose value is being typed, and for TAG=VALUE options the tag.
    local option= tag=
    if [[ $cur == "=" ]]; then
        cur=
        if [[ $w1 == -* ]]; then
            option=$w1
        else
            option=$w2 tag=$w1
        fi
    elif [[ $w1 == "=" ]]; then
        if [[ $w2 == -* ]]; then
            option=$w2
        else
            option=$w3 tag=$w2
        fi
    elif [[ $w1 == -* ]]; then
        option=$w1
    fi

    case $option in
        --tag | --tag-file)
            if [[ -z $tag ]]; then
                compopt -o nospace 2>/dev/null
                COMPREPLY=($(compgen -W "${_orucnv_tags// /= }=" -- "$cur"))
            elif [[ $option == --tag-file ]]; then
                _orucnv_files "$cur"
            fi
            return
            ;;
        -o | --output | --plot)
            _orucnv_files "$cur"
            return
            ;;
        --mode)
            COMPREPLY=($(compgen -W "0x00005000 0x00005100" -- "$cur"))
            return
            ;;
        --quality)
            COMPREPLY=($(compgen -W "standard high best" -- "$cur"))
            return
            ;;
        --code-type)
            COMPREPLY=($(compgen -W "0 1 2 0x23" -- "$cur"))
            return
            ;;
        --class)
            COMPREPLY=($(compgen -W "0xF8" -- "$cur"))
            return
            ;;
        --jobs | --rate | --gain | --start | --duration | --fade-in | --fade-out | --max-size)
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_orucnv_options "$command")" -- "$cur"))
    elif [[ -n $(_orucnv_options "$command") ]]; then
        _orucnv_files "$cur"
    fi
}

complete -F _orucnv orucnv
